/*
 * Registers the dialog templates, the About string and the drawn images with the window layer; the
 * once flag lets only the first call do any of this.
 */
#include "res/install.h"

#include "platform/resources.h"
#include "res/resource.h"

#include <mutex>
#include <vector>

namespace res {

std::vector<platform::DialogTemplate> DialogTemplates();
void InstallImages();

void InstallResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto& dialogTemplate : DialogTemplates())
            platform::RegisterDialogTemplate(std::move(dialogTemplate));
        platform::RegisterString(IDS_ABOUTBOX, "&About Tarnel Flasher...");
        InstallImages();
    });
}

} // namespace res
