// Resources as data: dialog templates, strings, icons and bitmaps, looked up by id. The
// program's own resources are installed by res/ at start-up; tests may add their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The kind of a control in a template, as the window class names it.
enum class ControlClass {
    Button, // push, default push, radio, check box, group box (by style)
    Edit,
    Static, // text, icon or bitmap (by style)
    ListBox,
    ListView, // report-view list control
};

struct ControlTemplate {
    int id = -1;
    ControlClass controlClass = ControlClass::Static;
    std::string text; // as the template writes it: "&&" is one "&", "&x" marks a mnemonic
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    int imageId = 0;                  // icon or bitmap resource of a picture static
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string fontName;
    int fontSize = 0;                      // points
    std::vector<ControlTemplate> controls; // in template (tab) order
};

// A picture: width x height pixels, 0xAARRGGBB, row by row from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum class ImageKind { Icon, Bitmap };

// Registration replaces an earlier resource of the same id.
void RegisterDialogTemplate(DialogTemplate dialogTemplate);
void RegisterString(int id, std::string text);
void RegisterImage(ImageKind kind, int id, Image image);

std::optional<DialogTemplate> FindDialogTemplate(int id);
// Ids of every registered template, ascending.
std::vector<int> DialogTemplateIds();
std::optional<std::string> FindString(int id);
std::optional<Image> FindImage(ImageKind kind, int id);

// The text a control shows for its template text: "&&" becomes "&", a single "&" (the
// mnemonic mark) is dropped, unless the control does no prefix processing.
std::string DisplayText(std::string_view text, bool noPrefix = false);

} // namespace platform
