// Shared by the window-layer tests: small templates of their own, an "application" thread
// that runs dialogs the way the program's main thread does, and the scripted operator.
#pragma once

#include "platform/dialog.h"
#include "platform/dlgbuild.h"
#include "platform/render/operator.h"
#include "platform/renderer.h"
#include "res/resource.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace windowtest {

inline constexpr int kMainTemplate = 9001;
inline constexpr int kChildTemplate = 9002;
inline constexpr int kPopupTemplate = 9003;
inline constexpr int kRadioTemplate = 9004;

// The controls of the test templates, named for their part here. Their ids are those of program
// controls of the same kind (res/resource.h); the radio template uses the program's own names.
inline constexpr int kActButton = IDC_MAIN_FILL;           // main and child: a push button
inline constexpr int kOpenButton = IDC_MAIN_MEMORY_WINDOW; // main: a second push button
inline constexpr int kEdit = IDC_FILL_START;               // main and child: an edit
inline constexpr int kList = IDC_MAIN_ACTIVITY_LIST;       // main: the list box
inline constexpr int kPopupText = IDC_ACTIVITY_TEXT;       // popup: a read-only edit

inline void RegisterTestTemplates() {
    using namespace platform::dlg;
    platform::DialogTemplate main;
    main.id = kMainTemplate;
    main.caption = "Main Test";
    main.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SHELLFONT;
    main.cx = 200;
    main.cy = 150;
    main.fontName = "MS Shell Dlg";
    main.fontSize = 8;
    main.controls = {
        PushButton(IDOK, "Close", {10, 120, 50, 14}),
        PushButton(kActButton, "Act", {70, 120, 50, 14}),
        EditText(kEdit, {10, 10, 60, 14}),
        ListBox(kList, {10, 30, 180, 80}, WS_VSCROLL | WS_HSCROLL | LBS_NOSEL),
        PushButton(kOpenButton, "Open", {130, 120, 50, 14}),
    };
    platform::RegisterDialogTemplate(main);

    platform::DialogTemplate child = main;
    child.id = kChildTemplate;
    child.caption = "Child Test";
    child.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SHELLFONT;
    child.controls = {
        DefPushButton(IDOK, "OK", {10, 60, 50, 14}),
        PushButton(kActButton, "Ask", {70, 60, 50, 14}),
        EditText(kEdit, {10, 10, 60, 14}),
    };
    platform::RegisterDialogTemplate(child);

    platform::DialogTemplate popup;
    popup.id = kPopupTemplate;
    popup.style = WS_POPUP | WS_BORDER | DS_CENTER | DS_SHELLFONT;
    popup.exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    popup.cx = 167;
    popup.cy = 47;
    popup.fontName = "MS Shell Dlg";
    popup.fontSize = 8;
    popup.controls = {EditText(kPopupText, {15, 7, 87, 15}, ES_READONLY, WS_BORDER)};
    platform::RegisterDialogTemplate(popup);

    platform::DialogTemplate radios = main;
    radios.id = kRadioTemplate;
    radios.caption = "Radio Test";
    radios.controls = {
        DefPushButton(IDOK, "OK", {10, 100, 50, 14}),
        GroupBox(IDC_STATIC, "Hardware", {5, 5, 120, 50}),
        AutoRadioButton(IDC_CONFIG_MACRAIGOR, "Macraigor", {10, 40, 80, 10}),
        AutoRadioButton(IDC_CONFIG_PE_PARALLEL, "P&&E Parallel", {10, 15, 80, 10}),
        AutoRadioButton(IDC_CONFIG_PE_USB, "P&&E USB", {10, 28, 80, 10}),
        LText(IDC_STATIC, "Size", {130, 5, 40, 8}, WS_GROUP),
        AutoRadioButton(IDC_MEMORY_WORD, "Word", {130, 15, 40, 10}),
        AutoRadioButton(IDC_MEMORY_BYTE, "Byte", {130, 28, 40, 10}),
        AutoCheckBox(IDC_FILL_VERIFY, "Verify", {10, 70, 60, 10}),
    };
    platform::RegisterDialogTemplate(radios);
}

// Runs work on a thread of its own, as the program's main thread; Result() joins it.
template <typename T> class AppThread {
public:
    explicit AppThread(std::function<T()> work) : m_future(m_promise.get_future()) {
        m_thread = std::thread([this, work = std::move(work)] { m_promise.set_value(work()); });
    }
    ~AppThread() {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Joins the thread; a thread that does not end within the safety limit fails the whole
    // test program rather than hanging it.
    T Result() {
        if (m_future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the application thread did not end";
            std::abort();
        }
        m_thread.join();
        return m_future.get();
    }

private:
    std::promise<T> m_promise;
    std::future<T> m_future;
    std::thread m_thread;
};

// For tests of the Qt renderer: a base constructed before the fixture's scripted operator
// starts the layer with the Qt renderer, before the operator would choose its own.
struct QtLayer {
    QtLayer() { platform::InitWindowLayer("qt"); }
};

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTestTemplates();
        op.Reset();
    }
    platform::render::ScriptedOperator op;
};

} // namespace windowtest
