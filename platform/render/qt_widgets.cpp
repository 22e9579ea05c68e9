// The widgets of the Qt renderer's mirrors: one per control, made from the control's model and
// brought up to date with it.
#include "platform/render/qt_widgets.h"

#include "platform/input.h"
#include "platform/render/qt_accessible.h"
#include "platform/render/qt_mirror.h"
#include "platform/render/qt_text.h"
#include "platform/winstyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QValidator>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace platform::render::qtdetail {
namespace {

using detail::WindowKind;
using detail::WindowModel;

// The rows of a list box: tab characters advance to the list's tab stops, and the rows are
// as wide as the list's horizontal extent (the width it scrolls over; none without one).
class ListRowDelegate : public QStyledItemDelegate {
public:
    ListRowDelegate(int tabStopPixels, QObject* parent)
        : QStyledItemDelegate(parent), m_tabStop(tabStopPixels) {}

    void SetExtent(int pixels) { m_extent = pixels; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QWidget* view = item.widget;
        QStyle* style = view ? view->style() : QApplication::style();
        const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
        const QString text = item.text;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, view);
        QTextOption layout(Qt::AlignLeft | Qt::AlignVCenter);
        layout.setWrapMode(QTextOption::NoWrap);
        if (m_tabStop > 0)
            layout.setTabStopDistance(m_tabStop);
        painter->save();
        painter->setFont(item.font);
        painter->setPen(item.palette.color(QPalette::Text));
        painter->drawText(QRectF(textArea.left(), textArea.top(),
                                 std::max(textArea.width(), m_extent), textArea.height()),
                          text, layout);
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setWidth(m_extent);
        return size;
    }

private:
    int m_tabStop = 0;
    int m_extent = 0;
};

// Bytes of the text in the model (UTF-8), in which an edit's limit counts.
int ModelSize(QStringView text) {
    return static_cast<int>(text.toUtf8().size());
}

// The longest start of a text that takes at most room bytes in the model, whole characters.
QStringView LeadingFit(QStringView text, int room) {
    qsizetype taken = 0;
    int bytes = 0;
    while (taken < text.size()) {
        const qsizetype next =
            taken + (text[taken].isHighSurrogate() && taken + 1 < text.size() ? 2 : 1);
        bytes += ModelSize(text.sliced(taken, next - taken));
        if (bytes > room)
            break;
        taken = next;
    }
    return text.first(taken);
}

// An edit field takes typing as the platform's edit does: whatever the operator types,
// pastes, drops or composes goes in only as far as the text stays within the limit, so none
// goes in while the text is at or beyond it; deleting is always taken. The text the program
// sets is shown whole, however long. Every change of the field passes here: it is taken as
// the insertion that ends at the cursor, in place of a range of the text held before.
class TypingLimit : public QValidator {
public:
    explicit TypingLimit(QObject* parent) : QValidator(parent) {}

    // The text the field holds now (the model's, or the last change taken) and its limit.
    void Hold(const QString& text) { m_held = text; }
    void SetLimit(int bytes) { m_limit = bytes; }
    const QString& Held() const { return m_held; }

    State validate(QString& input, int& pos) const override {
        if (ModelSize(input) <= m_limit)
            return Acceptable;
        const QStringView typed(input);
        const qsizetype after = typed.size() - pos; // what follows the cursor, kept as it was
        if (pos < 0 || after < 0 || after > m_held.size() || !m_held.endsWith(typed.sliced(pos))) {
            // Not an insertion at the cursor: taken only when it did not lengthen the text.
            if (ModelSize(input) > ModelSize(m_held)) {
                input = m_held;
                pos = static_cast<int>(std::min<qsizetype>(pos, m_held.size()));
            }
            return Acceptable;
        }
        qsizetype before = 0; // what precedes the insertion, kept as it was
        const qsizetype most = std::min<qsizetype>(pos, m_held.size() - after);
        while (before < most && m_held[before] == typed[before])
            ++before;
        if (before > 0 && typed[before - 1].isHighSurrogate())
            --before;
        const QStringView inserted = typed.sliced(before, pos - before);
        const int room = m_limit - ModelSize(typed.first(before)) - ModelSize(typed.sliced(pos));
        const QStringView taken = LeadingFit(inserted, std::max(room, 0));
        QString result = typed.first(before).toString();
        result.append(taken).append(typed.sliced(pos));
        input = result;
        pos = static_cast<int>(before + taken.size());
        return Acceptable;
    }

private:
    QString m_held;
    int m_limit = 0;
};

// The field of an edit: the whole text its model holds, and the operator's typing within the
// limit. The field itself cuts nothing (a length limit of Qt's would cut the model's text).
class EditField : public QLineEdit {
public:
    explicit EditField(QWidget* parent) : QLineEdit(parent), m_typing(new TypingLimit(this)) {
        setMaxLength(std::numeric_limits<int>::max());
        setValidator(m_typing);
    }

    // The model's text and limit (bytes of UTF-8).
    void Show(const QString& text, std::size_t limit) {
        m_typing->SetLimit(
            static_cast<int>(std::min<std::size_t>(limit, std::numeric_limits<int>::max())));
        m_typing->Hold(text);
        if (this->text() != text)
            setText(text);
    }
    // A change of the field's text: true when it is the operator's, to be handed to the model
    // (the model's own come with the signals blocked, or as the text already held).
    bool Edited(const QString& now) {
        if (now == m_typing->Held())
            return false;
        m_typing->Hold(now);
        return true;
    }

private:
    TypingLimit* m_typing;
};

void ApplyList(Mirror& mirror, HWND hwnd, QListWidget* list, ControlState& state) {
    const WindowModel& m = state.model;
    if (auto* rows = dynamic_cast<ListRowDelegate*>(list->itemDelegate()))
        rows->SetExtent(m.horizontalExtent);
    if (state.restartRows) {
        list->clear();
        mirror.rowsShown[hwnd] = 0;
    }
    mirror.resetsSeen[hwnd] = m.resets;
    for (const auto& row : state.newRows)
        list->addItem(ToQt(row));
    mirror.rowsShown[hwnd] += state.newRows.size();
    list->doItemsLayout();
    if (QListWidgetItem* top = list->item(m.topIndex))
        list->scrollToItem(top, QAbstractItemView::PositionAtTop);
}

void ApplyTable(QTableWidget* table, const WindowModel& m) {
    table->setColumnCount(static_cast<int>(m.columns.size()));
    QStringList headings;
    for (std::size_t i = 0; i < m.columns.size(); ++i) {
        headings << ToQt(m.columns[i].heading);
        if (m.columns[i].width > 0)
            table->setColumnWidth(static_cast<int>(i), m.columns[i].width);
    }
    table->setHorizontalHeaderLabels(headings);
    table->setRowCount(static_cast<int>(m.items.size()));
    for (std::size_t r = 0; r < m.items.size(); ++r)
        for (std::size_t col = 0; col < m.items[r].size() && col < m.columns.size(); ++col) {
            auto* item = table->item(static_cast<int>(r), static_cast<int>(col));
            if (!item) {
                item = new QTableWidgetItem;
                table->setItem(static_cast<int>(r), static_cast<int>(col), item);
            }
            item->setText(ToQt(m.items[r][col]));
        }
    table->setShowGrid((m.listExStyle & LVS_EX_GRIDLINES) != 0);
}

} // namespace

QPixmap PixmapOf(ImageKind kind, int id) {
    auto image = FindImage(kind, id);
    if (!image || image->width <= 0)
        return {};
    QImage picture(image->width, image->height, QImage::Format_ARGB32);
    for (int y = 0; y < image->height; ++y)
        for (int x = 0; x < image->width; ++x)
            picture.setPixel(x, y, image->pixels[static_cast<std::size_t>(y * image->width + x)]);
    return QPixmap::fromImage(picture);
}

// The templates ask for "MS Shell Dlg" 8 point; a plain sans font of the same size stands in
// for it.
QFont DialogFont(const WindowModel& dialog) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(dialog.fontSize > 0 ? dialog.fontSize : 8);
    return font;
}

QWidget* MakeWidget(HWND dialog, const WindowModel& control, QWidget* window, int tabStopPixels) {
    const int id = control.id;
    // Buttons and group boxes read "&&" and "&x" as the templates write them.
    const QString text = ToQt(control.text);
    switch (control.kind) {
    case WindowKind::PushButton: {
        auto* button = new QPushButton(text, window);
        button->setAutoDefault(false);
        QObject::connect(button, &QPushButton::clicked, [dialog, id] { input::Click(dialog, id); });
        return button;
    }
    case WindowKind::RadioButton:
    case WindowKind::CheckBox: {
        QAbstractButton* button =
            control.kind == WindowKind::RadioButton
                ? static_cast<QAbstractButton*>(new QRadioButton(text, window))
                : new QCheckBox(text, window);
        button->setAutoExclusive(false);
        if (control.kind == WindowKind::RadioButton &&
            (control.style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
            SetAccessibleRole(button, kRadioRole);
        // The model decides the state: whatever changed the button (a click, Space, an
        // accessibility action) goes to the owner thread as the click it stands for, and
        // the model's answer comes back as a model change.
        QObject::connect(button, &QAbstractButton::toggled, [button, dialog, id](bool now) {
            const QSignalBlocker blocker(button);
            button->setChecked(!now);
            input::Click(dialog, id);
        });
        return button;
    }
    case WindowKind::GroupBox:
        return new QGroupBox(text, window);
    case WindowKind::Edit: {
        auto* edit = new EditField(window);
        edit->setFrame((control.style & WS_BORDER) != 0);
        edit->setReadOnly((control.style & ES_READONLY) != 0);
        if (control.style & ES_RIGHT)
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (!(control.style & WS_BORDER))
            edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
        // Every change the operator makes, also one that the limit cut.
        QObject::connect(edit, &QLineEdit::textChanged, [edit, dialog, id](const QString& now) {
            if (edit->Edited(now))
                input::EditTextChanged(dialog, id, FromQt(now));
        });
        return edit;
    }
    case WindowKind::ListBox: {
        auto* list = new QListWidget(window);
        list->setSelectionMode((control.style & LBS_NOSEL) ? QAbstractItemView::NoSelection
                                                           : QAbstractItemView::SingleSelection);
        list->setUniformItemSizes(true);
        if (control.style & LBS_DISABLENOSCROLL)
            list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        list->setHorizontalScrollBarPolicy((control.style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded
                                                                        : Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A list that expands tabs has its stops every 32 dialog units.
        list->setItemDelegate(
            new ListRowDelegate((control.style & LBS_USETABSTOPS) ? tabStopPixels : 0, list));
        return list;
    }
    case WindowKind::ListCtrl: {
        auto* table = new QTableWidget(window);
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionMode(QAbstractItemView::NoSelection);
        table->setShowGrid(false);
        table->verticalHeader()->setDefaultSectionSize(QFontMetrics(window->font()).height() + 2);
        return table;
    }
    case WindowKind::Icon:
    case WindowKind::Bitmap: {
        auto* label = new QLabel(window);
        if (control.kind == WindowKind::Icon)
            label->setScaledContents(true);
        if (control.style & SS_CENTERIMAGE)
            label->setAlignment(Qt::AlignCenter);
        if (control.imageId != 0)
            label->setPixmap(
                PixmapOf(control.kind == WindowKind::Icon ? ImageKind::Icon : ImageKind::Bitmap,
                         control.imageId));
        return label;
    }
    case WindowKind::Static:
    case WindowKind::Dialog:
        break;
    }
    auto* label =
        new QLabel(ToQt(DisplayText(control.text, (control.style & SS_NOPREFIX) != 0)), window);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

void ApplyState(Mirror& mirror, HWND hwnd, QWidget* widget, ControlState& state) {
    const WindowModel& m = state.model;
    const QSignalBlocker blocker(widget);
    widget->setVisible(m.visible);
    widget->setEnabled(m.enabled);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(ToQt(m.text));
        if (m.kind == WindowKind::RadioButton || m.kind == WindowKind::CheckBox) {
            button->setCheckable(true);
            button->setChecked(m.check == BST_CHECKED);
        }
    } else if (auto* edit = dynamic_cast<EditField*>(widget)) {
        edit->Show(ToQt(m.text), detail::TypingLimit(m));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(ToQt(m.text));
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        ApplyList(mirror, hwnd, list, state);
    } else if (auto* table = qobject_cast<QTableWidget*>(widget)) {
        ApplyTable(table, m);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (m.kind == WindowKind::Static)
            label->setText(ToQt(DisplayText(m.text, (m.style & SS_NOPREFIX) != 0)));
    }
}

} // namespace platform::render::qtdetail
