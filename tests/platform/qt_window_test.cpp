// The Qt renderer as the operator and a screen reader meet it: the real Qt state of the
// mirrors (window flags, checked and default buttons, enabled state, list layout, box size)
// and Qt's own accessibility interface.
#include "platform/msgbox.h"
#include "platform/render/qt.h"
#include "platform/render/qt_testhooks.h"
#include "res/install.h"
#include "res/resource.h"
#include "tests/platform/window_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

// Texts in failure messages as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

using platform::HWND;
using platform::kNoWindow;
using platform::render::QtMirror;
using platform::render::QtMirrorControl;
using platform::render::RunOnQtGui;
using windowtest::AppThread;

namespace {

class QtWindowTest : private windowtest::QtLayer, public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(platform::CurrentRenderer()->Name(), "qt");
        res::InstallResources();
        windowtest::RegisterTestTemplates();
    }
    // Reads something of the mirrors on the GUI thread.
    template <typename T> static T Gui(const std::function<T()>& read) {
        T value{};
        EXPECT_TRUE(RunOnQtGui([&] { value = read(); }));
        return value;
    }
    bool WaitForGui(const std::function<bool()>& predicate) const {
        return op.WaitUntil([&] { return Gui<bool>(predicate); });
    }
    // A dialog run by a test thread, once its mirror shows; 0 when it does not.
    HWND WaitForMirror(std::string_view caption) const {
        const HWND dialog = op.WaitForWindow(caption);
        const bool shown = dialog != kNoWindow && WaitForGui([&] {
                               QWidget* window = QtMirror(dialog);
                               return window && window->isVisible();
                           });
        return shown ? dialog : kNoWindow;
    }
    platform::render::ScriptedOperator op;
};

// Ends a dialog run by a test thread with Escape however the test leaves, so that the thread
// can be joined.
class EscapeAtEnd {
public:
    EscapeAtEnd(const platform::render::ScriptedOperator& op, const HWND& dialog)
        : m_op(op), m_dialog(dialog) {}
    ~EscapeAtEnd() {
        if (m_dialog != kNoWindow && m_op.Exists(m_dialog))
            m_op.PressEscape(m_dialog);
    }

private:
    const platform::render::ScriptedOperator& m_op;
    const HWND& m_dialog;
};

QAccessibleInterface* Accessible(QWidget* widget) {
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

bool MirrorChecked(HWND dialog, int id) {
    auto* button = qobject_cast<QAbstractButton*>(QtMirrorControl(dialog, id));
    return button && button->isChecked();
}

// A dialog of a test template run modally on a thread of its own, counting the clicks that
// reach its handler for one control.
struct CountingDialog : CDialog {
    explicit CountingDialog(int templateId) : CDialog(templateId) {}
    const MessageMap* GetMessageMap() const override {
        static const MessageMap map(
            CDialog::GetMessageMap(),
            {msgmap::Clicked(IDC_CONFIG_MACRAIGOR, &CountingDialog::OnCounted),
             msgmap::Clicked(windowtest::kActButton, &CountingDialog::OnCounted)});
        return &map;
    }
    void OnCounted() { ++clicks; }
    static inline std::atomic<int> clicks{0};
};

} // namespace

// The frame comes from the template's styles: a caption with its buttons only where the whole
// of WS_CAPTION is set, so the activity popup (a border only) is frameless.
TEST_F(QtWindowTest, EachTemplateGetsTheFrameOfItsStyles) {
    struct FrameCase {
        int id;
        bool caption, close, minimise, tool, onTop;
    };
    const FrameCase cases[] = {
        {IDD_ABOUTBOX, true, true, false, false, false},
        {IDD_FLASHER_DIALOG, true, true, true, false, false},
        {IDD_TARGET_CONFIGURATION, true, false, false, true, false},
        {IDD_MEMORY_WINDOW, true, false, false, true, false},
        {IDD_FILL, true, false, false, true, false},
        {IDD_ERASE, true, true, false, false, false},
        {IDD_PROGRAM, true, false, false, true, false},
        {IDD_VERIFY, true, false, false, true, false},
        {IDD_UPLOAD, true, false, false, false, false},
        {IDD_SCRIPT_CONTROL, true, true, false, false, false},
        {IDD_ACTIVITY, false, false, false, true, true},
        {IDD_BLANK_CHECK, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        CDialog dialog(c.id);
        ASSERT_TRUE(dialog.Create(c.id)) << c.id;
        const HWND hwnd = dialog.GetSafeHwnd();
        const auto flags = Gui<Qt::WindowFlags>([&] {
            QWidget* window = QtMirror(hwnd);
            return window ? window->windowFlags() : Qt::WindowFlags();
        });
        EXPECT_EQ(flags.testFlag(Qt::FramelessWindowHint), !c.caption) << c.id;
        EXPECT_EQ(flags.testFlag(Qt::WindowTitleHint), c.caption) << c.id;
        EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), c.close) << c.id;
        EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), c.minimise) << c.id;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << c.id;
        EXPECT_EQ((flags & Qt::WindowType_Mask) == Qt::Tool, c.tool) << c.id;
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), c.onTop) << c.id;
        dialog.DestroyWindow();
    }
}

// Counts the window-icon changes of the widget it watches (GUI thread only).
class IconChangeCounter : public QObject {
public:
    int changes = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowIconChange)
            ++changes;
        return QObject::eventFilter(watched, event);
    }
};

// The window gets its icon once: later changes of its model (its caption, the same icon set
// again) send no icon to the display, where a display that has just gone would answer with a
// warning of Qt's beside the program's own last line.
TEST_F(QtWindowTest, IconGoesToTheWindowOnlyWhenItChanges) {
    CDialog dialog(windowtest::kMainTemplate);
    ASSERT_TRUE(dialog.Create(windowtest::kMainTemplate));
    dialog.SetIcon(IDR_MAINFRAME, TRUE);
    dialog.SetIcon(IDR_MAINFRAME, FALSE);
    dialog.ShowWindow(SW_SHOW);
    const HWND hwnd = dialog.GetSafeHwnd();
    ASSERT_TRUE(WaitForGui([&] {
        QWidget* window = QtMirror(hwnd);
        return window && window->isVisible() && !window->windowIcon().isNull();
    }));
    // The counter lives on the GUI thread, as a filter must, and goes with the window.
    IconChangeCounter* counter = nullptr;
    ASSERT_TRUE(RunOnQtGui([&] {
        counter = new IconChangeCounter;
        counter->setParent(QtMirror(hwnd));
        QtMirror(hwnd)->installEventFilter(counter);
    }));
    for (const char* caption : {"First", "Second", "Third"}) {
        dialog.SetWindowText(caption);
        dialog.SetIcon(IDR_MAINFRAME, TRUE);
    }
    EXPECT_TRUE(WaitForGui([&] { return QtMirror(hwnd)->windowTitle() == "Third"; }));
    EXPECT_EQ(Gui<int>([&] { return counter->changes; }), 0);
    dialog.DestroyWindow();
}

// The popup has no frame to restore it from; whenever the model shows it, it is shown.
TEST_F(QtWindowTest, PopupMinimisedAnywayIsShownAgain) {
    CDialog popup(IDD_ACTIVITY);
    ASSERT_TRUE(popup.Create(IDD_ACTIVITY));
    popup.ShowWindow(SW_SHOWNORMAL);
    const HWND hwnd = popup.GetSafeHwnd();
    ASSERT_TRUE(WaitForGui([&] { return QtMirror(hwnd) && QtMirror(hwnd)->isVisible(); }));
    ASSERT_TRUE(RunOnQtGui([&] { QtMirror(hwnd)->showMinimized(); }));
    popup.ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(Gui<bool>([&] {
        QWidget* window = QtMirror(hwnd);
        return window->isVisible() && !window->isMinimized();
    }));
    popup.DestroyWindow();
}

// Down on an automatic radio checks the next one of its group, on screen and in the model.
TEST_F(QtWindowTest, ArrowKeyChecksTheNextRadio) {
    AppThread<std::intptr_t> app([] { return CDialog(windowtest::kRadioTemplate).DoModal(); });
    const HWND dialog = WaitForMirror("Radio Test");
    const EscapeAtEnd end(op, dialog);
    ASSERT_NE(dialog, kNoWindow);
    ASSERT_TRUE(platform::render::ClickMirror(dialog, IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(dialog, IDC_CONFIG_PE_PARALLEL); }));
    ASSERT_TRUE(platform::render::PressKeyOnMirror(dialog, platform::render::MirrorKey::Down,
                                                   IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(dialog, IDC_CONFIG_PE_USB); }));
    EXPECT_FALSE(op.IsChecked(dialog, IDC_CONFIG_PE_PARALLEL));
    EXPECT_EQ(op.Focus(dialog), IDC_CONFIG_PE_USB);
    EXPECT_TRUE(WaitForGui([&] {
        return MirrorChecked(dialog, IDC_CONFIG_PE_USB) &&
               !MirrorChecked(dialog, IDC_CONFIG_PE_PARALLEL) &&
               QtMirrorControl(dialog, IDC_CONFIG_PE_USB)->hasFocus();
    }));
    ASSERT_TRUE(platform::render::PressKeyOnMirror(dialog, platform::render::MirrorKey::Enter));
    EXPECT_EQ(app.Result(), IDOK);
}

// The highlighted default button is the one Enter clicks: the focused push button, else the
// dialog's default (IDOK here).
TEST_F(QtWindowTest, HighlightedDefaultButtonFollowsTheFocus) {
    AppThread<std::intptr_t> app([] { return CDialog(windowtest::kMainTemplate).DoModal(); });
    const HWND dialog = WaitForMirror("Main Test");
    const EscapeAtEnd end(op, dialog);
    ASSERT_NE(dialog, kNoWindow);
    const auto highlighted = [&] {
        return Gui<int>([&] {
            for (int id : {IDOK, windowtest::kActButton, windowtest::kOpenButton})
                if (auto* button = qobject_cast<QPushButton*>(QtMirrorControl(dialog, id));
                    button && button->isDefault())
                    return id;
            return 0;
        });
    };
    ASSERT_TRUE(platform::render::ClickMirror(dialog, windowtest::kActButton));
    ASSERT_TRUE(op.WaitUntil([&] { return op.Focus(dialog) == windowtest::kActButton; }));
    EXPECT_EQ(highlighted(), windowtest::kActButton);
    ASSERT_TRUE(op.SetFocus(dialog, windowtest::kEdit));
    ASSERT_TRUE(op.WaitUntil([&] { return op.Focus(dialog) == windowtest::kEdit; }));
    EXPECT_EQ(highlighted(), IDOK);
    ASSERT_TRUE(op.SetFocus(dialog, windowtest::kOpenButton));
    ASSERT_TRUE(op.WaitUntil([&] { return op.Focus(dialog) == windowtest::kOpenButton; }));
    EXPECT_EQ(highlighted(), windowtest::kOpenButton);
    ASSERT_TRUE(op.PressEscape(dialog));
    EXPECT_EQ(app.Result(), IDCANCEL);
}

// While a modal dialog runs, its owner looks as it did (nothing greyed) and takes no input.
TEST_F(QtWindowTest, DisabledOwnerIsNotGreyedAndRefusesInput) {
    CountingDialog::clicks = 0;
    std::atomic<HWND> main{kNoWindow};
    AppThread<std::intptr_t> app([&] {
        CountingDialog owner(windowtest::kMainTemplate);
        owner.Create(windowtest::kMainTemplate);
        owner.ShowWindow(SW_SHOW);
        main = owner.GetSafeHwnd();
        const auto result = CDialog(windowtest::kChildTemplate).DoModal();
        owner.DestroyWindow();
        return result;
    });
    const HWND child = WaitForMirror("Child Test");
    const EscapeAtEnd end(op, child);
    ASSERT_NE(child, kNoWindow);
    ASSERT_FALSE(op.IsEnabled(main));
    EXPECT_TRUE(Gui<bool>([&] {
        QWidget* window = QtMirror(main);
        bool allEnabled = window->isEnabled();
        for (int id : {IDOK, windowtest::kActButton, windowtest::kOpenButton, windowtest::kEdit,
                       windowtest::kList}) {
            QWidget* control = QtMirrorControl(main, id);
            allEnabled = allEnabled && control->isEnabled() &&
                         control->palette().currentColorGroup() != QPalette::Disabled;
        }
        return allEnabled;
    }));
    // The operator's click on the owner reaches nothing.
    platform::render::ClickMirror(main, windowtest::kActButton);
    ASSERT_TRUE(op.Sync(main));
    ASSERT_TRUE(op.PressEscape(child));
    EXPECT_EQ(app.Result(), IDCANCEL);
    EXPECT_EQ(CountingDialog::clicks.load(), 0);
}

// Tab-separated rows of the activity list line up on stops 32 dialog units apart, and the
// list scrolls over its horizontal extent.
TEST_F(QtWindowTest, ListTabStopsAndHorizontalExtentFollowTheList) {
    CDialog dialog(IDD_FLASHER_DIALOG);
    ASSERT_TRUE(dialog.Create(IDD_FLASHER_DIALOG));
    auto* list = static_cast<CListBox*>(dialog.GetDlgItem(IDC_MAIN_ACTIVITY_LIST));
    list->AddString("X");
    list->AddString("\tX");
    list->SetHorizontalExtent(650);
    dialog.ShowWindow(SW_SHOW);
    const HWND hwnd = dialog.GetSafeHwnd();
    struct Layout {
        int firstInk[2] = {-1, -1}; // leftmost dark column of each row
        int tabStop = 0;            // 32 dialog units in pixels
        int scrolledWidth = 0;
    };
    const auto layout = Gui<Layout>([&] {
        Layout result;
        auto* view = qobject_cast<QListWidget*>(QtMirrorControl(hwnd, IDC_MAIN_ACTIVITY_LIST));
        if (!view || view->count() != 2)
            return result;
        view->doItemsLayout();
        const QImage picture = view->viewport()->grab().toImage();
        for (int row = 0; row < 2; ++row) {
            const QRect area = view->visualItemRect(view->item(row));
            for (int x = area.left(); x < picture.width() && result.firstInk[row] < 0; ++x)
                for (int y = area.top(); y <= area.bottom(); ++y)
                    if (qGray(picture.pixel(x, y)) < 96) {
                        result.firstInk[row] = x;
                        break;
                    }
        }
        // The dialog's horizontal base unit: the average width of the letters.
        const QFontMetrics metrics(QtMirror(hwnd)->font());
        const double baseX = std::round(
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
            52.0);
        result.tabStop = static_cast<int>(32 * baseX / 4 + 0.5);
        result.scrolledWidth = view->horizontalScrollBar()->maximum() + view->viewport()->width();
        return result;
    });
    ASSERT_GE(layout.firstInk[0], 0);
    ASSERT_GE(layout.firstInk[1], 0);
    EXPECT_EQ(layout.firstInk[1] - layout.firstInk[0], layout.tabStop);
    EXPECT_NE(layout.tabStop, 80) << "not Qt's own stops";
    EXPECT_EQ(layout.scrolledWidth, 650);
    dialog.DestroyWindow();
}

// A short box is still as wide as its caption (with room for the frame's buttons), and a
// screen reader meets it as an alert.
TEST_F(QtWindowTest, MessageBoxIsWideEnoughForItsCaptionAndAnAlert) {
    AppThread<int> caller([] {
        platform::EnsureMessageQueue();
        return platform::ShowMessageBox(kNoWindow, "Done.", "Tarnel Flasher");
    });
    struct Box {
        int width = 0, captionWidth = 0;
        QAccessible::Role role = QAccessible::NoRole;
    };
    Box box;
    ASSERT_TRUE(op.WaitUntil([&] {
        box = Gui<Box>([] {
            Box shown;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* message = qobject_cast<QMessageBox*>(widget);
                    message && message->isVisible()) {
                    const QFontMetrics metrics(message->font());
                    shown.width = message->width();
                    shown.captionWidth =
                        metrics.horizontalAdvance(message->windowTitle()) + 3 * metrics.height();
                    shown.role = Accessible(message)->role();
                }
            return shown;
        });
        return box.width > 0;
    }));
    EXPECT_GE(box.width, box.captionWidth);
    EXPECT_EQ(box.role, QAccessible::AlertMessage);
    ASSERT_TRUE(platform::render::AcceptMessageBox().has_value());
    EXPECT_EQ(caller.Result(), IDOK);
}

// A screen reader reads the automatic radios as radio buttons inside their group box, in the
// states the model holds after a click that cleared another; its Toggle action reaches the
// model as the click it stands for.
TEST_F(QtWindowTest, RadiosThroughTheAccessibilityInterface) {
    CountingDialog::clicks = 0;
    AppThread<std::intptr_t> app(
        [] { return CountingDialog(windowtest::kRadioTemplate).DoModal(); });
    const HWND dialog = WaitForMirror("Radio Test");
    const EscapeAtEnd end(op, dialog);
    ASSERT_NE(dialog, kNoWindow);
    ASSERT_TRUE(platform::render::ClickMirror(dialog, IDC_CONFIG_PE_PARALLEL));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(dialog, IDC_CONFIG_PE_PARALLEL); }));
    ASSERT_TRUE(platform::render::ClickMirror(dialog, IDC_CONFIG_PE_USB));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(dialog, IDC_CONFIG_PE_USB); }));
    struct Radio {
        QAccessible::Role role = QAccessible::NoRole;
        bool checkable = false, checked = false;
        QAccessible::Role parentRole = QAccessible::NoRole;
        QString parentName;
    };
    const auto read = [&](int id) {
        return Gui<Radio>([&] {
            Radio radio;
            QAccessibleInterface* face = Accessible(QtMirrorControl(dialog, id));
            if (!face)
                return radio;
            radio.role = face->role();
            radio.checkable = face->state().checkable;
            radio.checked = face->state().checked;
            if (QAccessibleInterface* parent = face->parent()) {
                radio.parentRole = parent->role();
                radio.parentName = parent->text(QAccessible::Name);
            }
            return radio;
        });
    };
    ASSERT_TRUE(op.WaitUntil([&] { return !read(IDC_CONFIG_PE_PARALLEL).checked; }));
    for (int id : {IDC_CONFIG_PE_PARALLEL, IDC_CONFIG_PE_USB, IDC_CONFIG_MACRAIGOR}) {
        const Radio radio = read(id);
        EXPECT_EQ(radio.role, QAccessible::RadioButton) << id;
        EXPECT_TRUE(radio.checkable) << id;
        EXPECT_EQ(radio.checked, id == IDC_CONFIG_PE_USB) << id;
        EXPECT_EQ(radio.parentRole, QAccessible::Grouping) << id;
        EXPECT_EQ(radio.parentName, QStringLiteral("Hardware")) << id;
    }
    EXPECT_EQ(Gui<QString>([&] {
                  return Accessible(QtMirrorControl(dialog, IDC_CONFIG_PE_PARALLEL))
                      ->text(QAccessible::Name);
              }),
              QStringLiteral("P&E Parallel"));

    ASSERT_TRUE(RunOnQtGui([&] {
        QAccessibleInterface* face = Accessible(QtMirrorControl(dialog, IDC_CONFIG_MACRAIGOR));
        face->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    }));
    ASSERT_TRUE(op.WaitUntil([&] { return op.IsChecked(dialog, IDC_CONFIG_MACRAIGOR); }));
    EXPECT_FALSE(op.IsChecked(dialog, IDC_CONFIG_PE_USB));
    EXPECT_TRUE(op.WaitUntil(
        [&] { return read(IDC_CONFIG_MACRAIGOR).checked && !read(IDC_CONFIG_PE_USB).checked; }));
    EXPECT_EQ(CountingDialog::clicks.load(), 1);
    ASSERT_TRUE(op.PressEnter(dialog));
    EXPECT_EQ(app.Result(), IDOK);
}

// The main window is a dialog to a screen reader; its fields are named by the labels in
// front of them, which label them, and its activity list is named too.
TEST_F(QtWindowTest, MainWindowNamesAndRoles) {
    CDialog dialog(IDD_FLASHER_DIALOG);
    ASSERT_TRUE(dialog.Create(IDD_FLASHER_DIALOG));
    dialog.ShowWindow(SW_SHOW);
    const HWND hwnd = dialog.GetSafeHwnd();
    struct Names {
        QAccessible::Role windowRole = QAccessible::NoRole;
        QString mcu, partId, list, mcuLabel;
    };
    const auto names = Gui<Names>([&] {
        Names read;
        read.windowRole = Accessible(QtMirror(hwnd))->role();
        read.mcu = Accessible(QtMirrorControl(hwnd, IDC_MAIN_MCU))->text(QAccessible::Name);
        read.partId = Accessible(QtMirrorControl(hwnd, IDC_MAIN_PART_ID))->text(QAccessible::Name);
        read.list =
            Accessible(QtMirrorControl(hwnd, IDC_MAIN_ACTIVITY_LIST))->text(QAccessible::Name);
        for (const auto& [label, relation] :
             Accessible(QtMirrorControl(hwnd, IDC_MAIN_MCU))->relations(QAccessible::Label))
            read.mcuLabel = label->text(QAccessible::Name);
        return read;
    });
    EXPECT_EQ(names.windowRole, QAccessible::Dialog);
    EXPECT_EQ(names.mcu, QStringLiteral("MCU:"));
    EXPECT_EQ(names.partId, QStringLiteral("Part ID:"));
    EXPECT_EQ(names.mcuLabel, QStringLiteral("MCU:"));
    EXPECT_FALSE(names.list.isEmpty());
    dialog.DestroyWindow();
}

namespace {

// The operator's hand on an edit field of a mirror, on the GUI thread.
enum class Hand { Keys, Backspace, Delete, Paste, Compose };

void Use(QLineEdit* edit, Hand hand, const QString& text) {
    const auto press = [edit](int key, const QString& typed) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(edit, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, typed);
        QApplication::sendEvent(edit, &up);
    };
    switch (hand) {
    case Hand::Keys:
        for (const QChar c : text)
            press(Qt::Key_A, QString(c)); // the text decides what is typed
        break;
    case Hand::Backspace:
        press(Qt::Key_Backspace, {});
        break;
    case Hand::Delete:
        press(Qt::Key_Delete, {});
        break;
    case Hand::Paste:
        QApplication::clipboard()->setText(text);
        edit->paste();
        break;
    case Hand::Compose: {
        QInputMethodEvent composed;
        composed.setCommitString(text);
        QApplication::sendEvent(edit, &composed);
        break;
    }
    }
}

} // namespace

// An edit shows the whole text the program set, also beyond the edit's limit, and its limit
// binds the operator's typing only, as the platform's edit does: keys, a paste and a composed
// text go in only as far as the text stays within the limit, none while it is at or beyond it;
// deleting is always taken. The model takes what the field shows, and the caret stays where
// the operator typed.
TEST_F(QtWindowTest, EditShowsTheWholeTextAndItsLimitBindsTypingOnly) {
    CDialog dialog(windowtest::kMainTemplate);
    ASSERT_TRUE(dialog.Create(windowtest::kMainTemplate));
    dialog.ShowWindow(SW_SHOW);
    const HWND hwnd = dialog.GetSafeHwnd();
    auto* edit = static_cast<CEdit*>(dialog.GetDlgItem(windowtest::kEdit));
    edit->LimitText(8);
    const auto field = [&] {
        return qobject_cast<QLineEdit*>(QtMirrorControl(hwnd, windowtest::kEdit));
    };
    struct Case {
        const char* name;
        const char* set;              // by the program
        int selectFrom, selectLength; // the caret alone when selectLength is 0
        Hand hand;
        const char* text;
        const char* shown; // the field and the model afterwards
        int caret;
    };
    const Case cases[] = {
        {"a key at the end of a text beyond the limit", "000000010", 9, 0, Hand::Keys, "5",
         "000000010", 9},
        {"a key in the middle of it", "000000010", 3, 0, Hand::Keys, "5", "000000010", 3},
        {"a key over a selection that leaves room for it", "000000010", 0, 2, Hand::Keys, "1",
         "10000010", 1},
        {"keys over a selection that leaves no room: only deleted", "000000010", 0, 1, Hand::Keys,
         "12", "00000010", 0},
        {"Backspace on a text beyond the limit", "000000010", 9, 0, Hand::Backspace, "", "00000001",
         8},
        {"Delete on it", "000000010", 0, 0, Hand::Delete, "", "00000010", 0},
        {"keys up to the limit", "12345", 5, 0, Hand::Keys, "6789", "12345678", 8},
        {"a key in the middle of a short text", "1245678", 2, 0, Hand::Keys, "3", "12345678", 3},
        {"a paste cut to the room left", "1234", 2, 0, Hand::Paste, "ABCDEFGH", "12ABCD34", 6},
        {"a paste over a selection", "00000000", 2, 4, Hand::Paste, "ABCDEFGH", "00ABCD00", 6},
        {"a paste into a text beyond the limit", "000000010", 9, 0, Hand::Paste, "1", "000000010",
         9},
        {"a composed text cut to the limit", "", 0, 0, Hand::Compose, "ABCDEFGHIJ", "ABCDEFGH", 8},
        // The limit counts the model's bytes; a character is never cut in two.
        {"characters of two bytes", "12345", 5, 0, Hand::Paste, "\xC3\xA9\xC3\xA9", "12345\xC3\xA9",
         6},
    };
    for (const auto& c : cases) {
        edit->SetWindowText(c.set);
        ASSERT_TRUE(RunOnQtGui([&] {
            QLineEdit* line = field();
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(line->text(), QString::fromUtf8(c.set)) << c.name;
            line->setFocus(Qt::OtherFocusReason);
            if (c.selectLength > 0)
                line->setSelection(c.selectFrom, c.selectLength);
            else
                line->setCursorPosition(c.selectFrom);
            Use(line, c.hand, QString::fromUtf8(c.text));
        })) << c.name;
        EXPECT_EQ(edit->GetWindowText(), c.shown) << c.name;
        // Read after the model's answer has come back to the field.
        const auto shown = Gui<std::pair<QString, int>>(
            [&] { return std::pair(field()->text(), field()->cursorPosition()); });
        EXPECT_EQ(shown.first, QString::fromUtf8(c.shown)) << c.name;
        EXPECT_EQ(shown.second, c.caret) << c.name;
    }
    // A text that the program sets while the window is hidden is there whole when it shows.
    dialog.ShowWindow(SW_HIDE);
    edit->SetWindowText("0123456789");
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(Gui<QString>([&] { return field()->text(); }), QStringLiteral("0123456789"));
    dialog.DestroyWindow();
}

// A control shown after the window opened gets its label's name, and loses it when its label
// goes: names follow what is shown. The Program window's address row, as the S-record choice
// hides it and the binary choice shows it.
TEST_F(QtWindowTest, NamesFollowTheLabelsThatAreShown) {
    CDialog dialog(IDD_PROGRAM);
    ASSERT_TRUE(dialog.Create(IDD_PROGRAM));
    CWnd* label = dialog.GetDlgItem(IDC_PROGRAM_ADDRESS_LABEL);
    CWnd* edit = dialog.GetDlgItem(IDC_PROGRAM_ADDRESS);
    const HWND hwnd = dialog.GetSafeHwnd();
    struct Named {
        QString name, labelledBy;
        bool operator==(const Named&) const = default;
    };
    const auto named = [&] {
        return Gui<Named>([&] {
            Named read;
            QAccessibleInterface* face = Accessible(QtMirrorControl(hwnd, IDC_PROGRAM_ADDRESS));
            if (!face)
                return read;
            read.name = face->text(QAccessible::Name);
            for (const auto& [other, relation] : face->relations(QAccessible::Label))
                read.labelledBy = other->text(QAccessible::Name);
            return read;
        });
    };
    const Named address{QStringLiteral("Address:  0x"), QStringLiteral("Address:  0x")};
    // Opened with S-record chosen: the row is hidden before the window shows.
    label->ShowWindow(SW_HIDE);
    edit->ShowWindow(SW_HIDE);
    dialog.ShowWindow(SW_SHOW);
    EXPECT_EQ(named(), Named{});
    for (int round = 0; round < 2; ++round) {
        label->ShowWindow(SW_SHOW);
        edit->ShowWindow(SW_SHOW);
        EXPECT_EQ(named(), address) << round;
        label->ShowWindow(SW_HIDE);
        edit->ShowWindow(SW_HIDE);
        EXPECT_EQ(named(), Named{}) << round;
    }
    dialog.DestroyWindow();
}
