/*
 * Keeps every registered dialog template, string and image in one process-wide store keyed by id
 * (images by kind and id). A single mutex guards the store, so registration and lookup may come
 * from any thread. Registering assigns into the map, so a later resource with the same key
 * replaces the earlier one. Lookups return copies, which a later registration cannot change.
 * DisplayText does not use the store and only rewrites template text.
 */
#include "platform/resources.h"

#include <map>
#include <mutex>

namespace platform {
namespace {

struct Store {
    std::mutex mutex;
    std::map<int, DialogTemplate> templates;
    std::map<int, std::string> strings;
    std::map<std::pair<ImageKind, int>, Image> images;
};

// A function-local static, so the store is built on first use whatever order other start-up code
// registers resources in.
Store& TheStore() {
    static Store store;
    return store;
}

} // namespace

void RegisterDialogTemplate(DialogTemplate dialogTemplate) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    const int id = dialogTemplate.id;
    store.templates[id] = std::move(dialogTemplate);
}

void RegisterString(int id, std::string text) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.strings[id] = std::move(text);
}

void RegisterImage(ImageKind kind, int id, Image image) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    store.images[{kind, id}] = std::move(image);
}

std::optional<DialogTemplate> FindDialogTemplate(int id) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto it = store.templates.find(id);
    if (it == store.templates.end())
        return std::nullopt;
    return it->second;
}

std::vector<int> DialogTemplateIds() {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    std::vector<int> ids;
    // std::map iterates in key order, which gives the ascending order the header promises.
    for (const auto& [id, t] : store.templates)
        ids.push_back(id);
    return ids;
}

std::optional<std::string> FindString(int id) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto it = store.strings.find(id);
    if (it == store.strings.end())
        return std::nullopt;
    return it->second;
}

std::optional<Image> FindImage(ImageKind kind, int id) {
    auto& store = TheStore();
    std::lock_guard lock(store.mutex);
    auto it = store.images.find({kind, id});
    if (it == store.images.end())
        return std::nullopt;
    return it->second;
}

std::string DisplayText(std::string_view text, bool noPrefix) {
    if (noPrefix)
        return std::string(text);
    std::string shown;
    shown.reserve(text.size());
    // Example: "Save && &Exit" gives "Save & Exit"; a lone '&' at the very end is dropped as well.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            shown += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '&') {
            shown += '&';
            ++i;
        }
    }
    return shown;
}

} // namespace platform
