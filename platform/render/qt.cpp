// The Qt renderer. Qt runs on a GUI thread of its own; every window model has a mirror there
// (qt_mirror.h) that is brought up to date whenever the model changes. The operator's input on
// a mirror goes to platform/input.h, which hands it to the window's owner thread, so a busy
// thread never freezes another thread's window. This file holds the GUI thread: its start, the
// work handed to it, and its end, also when the display goes away.
#include "platform/render/qt.h"

#include "platform/layer.h"
#include "platform/msgbox.h"
#include "platform/render/qt_accessible.h"
#include "platform/render/qt_boxes.h"
#include "platform/render/qt_mirror.h"
#include "platform/render/qt_text.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace platform::render {
namespace {

using qtdetail::FromQt;
using qtdetail::MirrorSet;
using qtdetail::PendingAnswers;

class QtRenderer final : public Renderer {
public:
    QtRenderer() {
        m_thread = std::thread([this] { GuiThread(); });
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(lock, [&] { return m_app != nullptr; });
    }

    std::string_view Name() const override { return "qt"; }

    void WindowChanged(HWND hwnd) override {
        if (hwnd == kNoWindow || m_stopping)
            return;
        bool schedule = false;
        {
            std::lock_guard lock(m_dirtyMutex);
            schedule = m_dirty.empty();
            m_dirty.insert(hwnd);
        }
        if (schedule)
            Post([this] { Flush(); });
    }

    void ShowMessageBox(const MessageBoxRequest& request, std::function<void(int)> done) override {
        const auto id = m_answers.Add([done] { done(IDOK); });
        if (!id) {
            done(IDOK);
            return;
        }
        Post([this, id = *id, request, done = std::move(done)] {
            qtdetail::OpenMessageBox(request, [this, id, done] {
                if (m_answers.Take(id))
                    done(IDOK);
            });
        });
    }

    void ShowFileDialog(const FileDialogRequest& request,
                        std::function<void(std::optional<std::string>)> done) override {
        const auto id = m_answers.Add([done] { done(std::nullopt); });
        if (!id) {
            done(std::nullopt);
            return;
        }
        Post([this, id = *id, request, done = std::move(done)] {
            qtdetail::OpenFileDialog(request, [this, id, done](std::optional<std::string> chosen) {
                if (m_answers.Take(id))
                    done(std::move(chosen));
            });
        });
    }

    // Runs work on the GUI thread, after the pending changes, and waits for it. False, without
    // running it, when the renderer has stopped or stops before the GUI thread gets to it.
    bool RunOnGui(const std::function<void()>& work) {
        enum class State { Waiting, Running, Done, Abandoned };
        auto state = std::make_shared<State>(State::Waiting);
        const bool posted = Post([this, state, &work] {
            {
                std::lock_guard lock(m_stateMutex);
                if (*state == State::Abandoned)
                    return;
                *state = State::Running;
            }
            Flush();
            work();
            {
                std::lock_guard lock(m_stateMutex);
                *state = State::Done;
            }
            m_stateChanged.notify_all();
        });
        if (!posted)
            return false;
        std::unique_lock lock(m_stateMutex);
        m_stateChanged.wait(
            lock, [&] { return *state == State::Done || (m_stopped && *state == State::Waiting); });
        if (*state == State::Done)
            return true;
        *state = State::Abandoned;
        return false;
    }

    // On the GUI thread only.
    QWidget* WindowOf(HWND dialog) const { return m_mirrors.WindowOf(dialog); }
    QWidget* ControlOf(HWND dialog, int id) const { return m_mirrors.ControlOf(dialog, id); }

    void Shutdown() override { Stop(true); }

    // Ends Qt's event loop. With closeWindows (the program's own end, Qt's objects all still
    // there) the GUI thread then closes every window, destroys the application object and
    // ends; boxes and file dialogs still open, or not shown yet, are answered as if they were
    // cancelled, so no thread waits for them. Without it (the process is already exiting) the
    // GUI thread only leaves its loop and rests until the process ends.
    void Stop(bool closeWindows) {
        if (std::this_thread::get_id() == m_guiThread) {
            // Qt is ending the process from its own thread: it has lost its display.
            DisplayLost(false);
        }
        std::vector<std::function<void()>> unanswered;
        {
            std::unique_lock post(m_postMutex);
            if (m_stopping.exchange(true)) {
                if (m_displayLost) {
                    post.unlock();
                    HandOverTheEnd();
                }
                return;
            }
            {
                std::lock_guard lock(m_stateMutex);
                m_closeWindows = closeWindows;
            }
            unanswered = m_answers.Close();
            // exit, not quit: Qt's quit first asks every window to close, and a mirror turns
            // that into input for its owner thread and stays, which would refuse the quit.
            QMetaObject::invokeMethod(
                m_app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        {
            std::unique_lock lock(m_stateMutex);
            m_stateChanged.wait(lock, [&] { return m_stopped; });
        }
        if (m_displayLost)
            HandOverTheEnd();
        if (closeWindows && m_thread.joinable())
            m_thread.join();
        if (closeWindows)
            for (const auto& answer : unanswered)
                answer();
    }

    // The display went away under Qt, which is about to end the process from the GUI thread
    // (or already is). Runs on the GUI thread and never returns: boxes and file dialogs are
    // answered as cancelled, the program's main thread is told to end, and once it has closed
    // its windows (and with them the cable), or after a few seconds when it is busy, the
    // process ends with a failure code and one line on stderr. With waitForMain false the
    // process's exit handlers are already running, so the main thread cannot be waited for.
    [[noreturn]] void DisplayLost(bool waitForMain) {
        std::vector<std::function<void()>> unanswered;
        {
            std::lock_guard post(m_postMutex);
            m_displayLost = true;
            m_stopping = true;
            unanswered = m_answers.Close();
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_stopped = true;
        }
        m_stateChanged.notify_all();
        if (waitForMain) {
            for (const auto& answer : unanswered)
                answer();
            if (detail::QuitMainThread(kDisplayLostExitCode)) {
                std::unique_lock lock(m_stateMutex);
                m_stateChanged.wait_for(lock, kMainThreadGrace, [&] { return m_mainThreadDone; });
            }
        }
        const std::string line = ApplicationName() + ": the display was lost; the program ends.\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        std::_Exit(kDisplayLostExitCode);
    }

    // The display is lost and the program's thread has got as far as the renderer's end (its
    // windows, and with them the cable, closed): the GUI thread ends the process now.
    [[noreturn]] void HandOverTheEnd() {
        {
            std::lock_guard lock(m_stateMutex);
            m_mainThreadDone = true;
        }
        m_stateChanged.notify_all();
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }

    // Qt's message about a broken display connection, which it follows with exit() on the GUI
    // thread: the renderer ends the program itself instead, in its own order.
    static void OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                            const QString& message);

private:
    static constexpr int kDisplayLostExitCode = 3;
    static constexpr std::chrono::seconds kMainThreadGrace{5};

    // Queues work for the GUI thread; false once the renderer has stopped.
    bool Post(std::function<void()> work) {
        std::lock_guard lock(m_postMutex);
        if (m_stopping)
            return false;
        QMetaObject::invokeMethod(m_app, std::move(work), Qt::QueuedConnection);
        return true;
    }

    void GuiThread() {
        static int argc = 1;
        static char name[] = "flasher";
        static char* argv[] = {name, nullptr};
        m_guiThread = std::this_thread::get_id();
        auto* app = new QApplication(argc, argv);
        qtdetail::InstallAccessibleFactory();
        QApplication::setQuitOnLastWindowClosed(false);
        {
            std::lock_guard lock(m_stateMutex);
            m_app = app;
        }
        m_stateChanged.notify_all();
        QApplication::exec();
        bool closeWindows = false;
        {
            std::lock_guard lock(m_stateMutex);
            closeWindows = m_closeWindows;
        }
        if (closeWindows) {
            m_mirrors.DeleteAll();
            // Boxes, file dialogs and menus still there; a window owned by another goes with it.
            QList<QPointer<QWidget>> windows;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (!widget->parentWidget())
                    windows << widget;
            for (const QPointer<QWidget>& window : windows)
                delete window.data();
            // The application object goes on the thread that made it and ran its loop.
            delete app;
        }
        {
            std::lock_guard lock(m_stateMutex);
            m_stopped = true;
        }
        m_stateChanged.notify_all();
        if (!closeWindows) {
            std::unique_lock lock(m_stateMutex);
            m_stateChanged.wait(lock, [] { return false; });
        }
    }

    // Brings every mirror up to date with the models that changed.
    void Flush() {
        std::set<HWND> dirty;
        {
            std::lock_guard lock(m_dirtyMutex);
            dirty.swap(m_dirty);
        }
        m_mirrors.Update(dirty);
    }

    std::thread m_thread;
    std::thread::id m_guiThread;
    std::mutex m_stateMutex; // guards the members below up to m_mainThreadDone
    std::condition_variable m_stateChanged;
    QApplication* m_app = nullptr;
    bool m_closeWindows = false;
    bool m_stopped = false;
    bool m_mainThreadDone = false;
    std::mutex m_postMutex; // held while work is queued, so that none is queued after the stop
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_displayLost{false};
    std::mutex m_dirtyMutex;
    std::set<HWND> m_dirty;
    MirrorSet m_mirrors; // GUI thread only
    PendingAnswers m_answers;
};

std::atomic<QtRenderer*>& Instance() {
    static std::atomic<QtRenderer*> instance{nullptr};
    return instance;
}

QtMessageHandler& PreviousHandler() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void QtRenderer::OnQtMessage(QtMsgType type, const QMessageLogContext& context,
                             const QString& message) {
    QtRenderer* qt = Instance().load();
    if (qt && std::this_thread::get_id() == qt->m_guiThread &&
        message.startsWith(QLatin1String("The X11 connection broke")))
        qt->DisplayLost(true);
    if (QtMessageHandler previous = PreviousHandler())
        previous(type, context, message);
    else
        std::fprintf(stderr, "%s\n", FromQt(message).c_str());
}

} // namespace

void StopQtRenderer() {
    if (QtRenderer* qt = Instance().load())
        qt->Stop(false);
}

std::unique_ptr<Renderer> MakeQtRenderer() {
    PreviousHandler() = qInstallMessageHandler(&QtRenderer::OnQtMessage);
    auto renderer = std::make_unique<QtRenderer>();
    Instance() = renderer.get();
    // Qt ends on its own thread before the process's static objects go.
    std::atexit(StopQtRenderer);
    return renderer;
}

bool RunOnQtGui(const std::function<void()>& work) {
    QtRenderer* qt = Instance().load();
    return qt && qt->RunOnGui(work);
}

QWidget* QtMirror(HWND dialog) {
    QtRenderer* qt = Instance().load();
    return qt ? qt->WindowOf(dialog) : nullptr;
}

QWidget* QtMirrorControl(HWND dialog, int controlId) {
    QtRenderer* qt = Instance().load();
    return qt ? qt->ControlOf(dialog, controlId) : nullptr;
}

} // namespace platform::render
