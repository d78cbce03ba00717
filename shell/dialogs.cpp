// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "shell/dialogs.h"

#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCompleter>
#include <QCoreApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

namespace dialogs {

namespace {

TestHooks* hooks = nullptr;

// QFileSystemModel's columns: name, size, type, date modified.
constexpr int sizeColumn = 1;
constexpr int typeColumn = 2;
constexpr int dateColumn = 3;

// A file's size in the default locale. Below a kilobyte the count takes its
// plural form ("1 байт", "2 байта", "7 байт"), which Qt's own text of the
// unit lacks.
QString fileSizeText(qint64 bytes)
{
    if (bytes >= 0 && bytes < 1024)
        return QCoreApplication::translate("RussianFileList", "%n byte(s)", nullptr, int(bytes));
    return QLocale().formattedDataSize(bytes);
}

QString fileDateText(const QDateTime& modified)
{
    return QLocale().toString(modified, QLocale::ShortFormat);
}

// The file list's model, but its size and date columns written in the
// default locale.
class RussianFileList : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        switch (index.column()) {
        case sizeColumn:
            if (files->isDir(source)) break;
            return fileSizeText(files->size(source));
        case dateColumn:
            return fileDateText(files->lastModified(source));
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// The width the view's cells take to show text whole, margins included.
int cellWidthFor(const QTreeView& view, const QString& text)
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(view.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// Widens the size, type and date columns of a file dialog's list, as it is
// shown, to the widest text each can hold: Qt sizes them for English texts
// without their margins, and so cuts "190,50 MiB", "Текстовый документ" and
// "03.01.2027 00:58".
class ColumnsFitTheirText : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* list = watched->findChild<QTreeView*>(QStringLiteral("treeView")))
                widen(*list);
        return false;
    }

private:
    static void widen(QTreeView& list)
    {
        QStringList sizes = {fileSizeText(1023)};
        // The widest count of each unit, just below the next.
        for (qint64 unit = 1024; unit <= (qint64(1) << 50); unit *= 1024)
            sizes << fileSizeText(unit * 1024 - unit / 100 - 1);
        // Digits are of one width in the list's fonts, so any date and time
        // of two-digit parts stands for all.
        const QString date = fileDateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)));
        fit(list, sizeColumn, sizes);
        fit(list, typeColumn, typeTexts(list));
        fit(list, dateColumn, {date});
    }

    // What the list can show as a type: its files are text files, empty or
    // not, and folders.
    static QStringList typeTexts(const QTreeView& list)
    {
        const QMimeDatabase types;
        QStringList texts = {
            types.mimeTypeForName(QStringLiteral("text/plain")).comment(),
            types.mimeTypeForName(QStringLiteral("application/x-zerosize")).comment()};
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(list.model());
        if (const auto* files =
                qobject_cast<const QFileSystemModel*>(proxy ? proxy->sourceModel() : list.model()))
            if (const QAbstractFileIconProvider* icons = files->iconProvider())
                texts << icons->type(QFileInfo(QDir::homePath()));
        return texts;
    }

    static void fit(QTreeView& list, int column, const QStringList& texts)
    {
        QHeaderView* header = list.header();
        int width = std::max(header->sectionSize(column), header->sectionSizeHint(column));
        for (const QString& text : texts)
            width = std::max(width, cellWidthFor(list, text));
        header->resizeSection(column, width);
    }
};

// The object name of every message box and question, by which assistive
// technology is told they are alerts.
constexpr QLatin1StringView boxName("MessageBox");

QAccessibleInterface* boxAccessible(const QString& className, QObject* object)
{
    if (className != QLatin1String("QDialog") || !object || object->objectName() != boxName)
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
}

// A message box that stays usable for long texts: never taller than most of
// the screen, its text scrolling and selectable with the mouse. Each button
// ends it with its result; the default one has the focus, and Escape or the title
// bar's close give rejected.
class MessageDialog : public QDialog {
public:
    // A button of the caption given, or the translated standard OK when the
    // caption is empty.
    struct Button {
        QString caption;
        QDialogButtonBox::ButtonRole role;
        int result;
    };

    // The About box's lines are laid out by hand and keep their breaks; the
    // other boxes wrap their text.
    // details, when given, is a line of its own under the text: where the
    // failure the text tells happened.
    MessageDialog(const QString& caption, const QString& text, QStyle::StandardPixmap icon,
                  bool withIcon, bool wrap, const QList<Button>& buttons, int rejected,
                  int defaultButton = 0, const QString& details = QString())
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint),
          rejected_(rejected)
    {
        static const bool accessibleAsAlert = [] {
            QAccessible::installFactory(boxAccessible);
            return true;
        }();
        (void)accessibleAsAlert;
        setObjectName(boxName);
        setWindowTitle(caption);
        setModal(true);
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("MessageText"));
        label->setWordWrap(wrap);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAccessibleName(text);
        const int widest = wrap ? 560 : label->sizeHint().width();
        label->setMaximumWidth(widest);
        auto* scroll = new QScrollArea;
        scroll->setWidget(label);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setFocusPolicy(Qt::NoFocus);

        auto* row = new QHBoxLayout;
        if (withIcon) {
            auto* picture = new QLabel;
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
            picture->setPixmap(style()->standardIcon(icon).pixmap(size, size));
            picture->setAlignment(Qt::AlignTop);
            row->addWidget(picture);
        }
        QLabel* where = nullptr;
        if (details.isEmpty()) {
            row->addWidget(scroll, 1);
        } else {
            where = new QLabel(details);
            where->setObjectName(QStringLiteral("MessageDetails"));
            // One line where it fits the box.
            where->setWordWrap(where->fontMetrics().horizontalAdvance(details) > widest);
            where->setTextFormat(Qt::PlainText);
            where->setTextInteractionFlags(Qt::TextSelectableByMouse);
            where->setMaximumWidth(widest);
            label->setAccessibleName(text + QLatin1Char(' ') + details);
            auto* column = new QVBoxLayout;
            column->addWidget(scroll);
            column->addWidget(where);
            row->addLayout(column, 1);
        }
        auto* box = new QDialogButtonBox;
        QPushButton* focused = nullptr;
        for (int i = 0; i < int(buttons.size()); ++i) {
            const Button& b = buttons[i];
            QPushButton* button = b.caption.isEmpty() ? box->addButton(QDialogButtonBox::Ok)
                                                      : box->addButton(b.caption, b.role);
            const int result = b.result;
            connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
            if (i == defaultButton) focused = button;
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(row);
        layout->addWidget(box, 0, Qt::AlignHCenter);
        if (focused) {
            focused->setDefault(true);
            focused->setFocus();
        }

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        label->adjustSize();
        // The details' line is as wide as the text's, or wider when it needs.
        const int width = std::min(
            widest, std::max(label->sizeHint().width(), where ? where->sizeHint().width() : 0));
        const int textHeight = wrap ? label->heightForWidth(width) : label->sizeHint().height();
        scroll->setMinimumSize(width, std::min(textHeight, screen.height() * 2 / 3));
        if (where) where->setMinimumWidth(width);
        adjustSize();
        setFixedSize(size());
        move(screen.center() - rect().center());
    }

    void reject() override { done(rejected_); }

private:
    int rejected_;
};

int ask(const QString& text, const Question& question)
{
    const QString caption = applicationTitle();
    if (hooks && hooks->question) {
        const int escape =
            question.escapeAnswer >= 0 ? question.escapeAnswer : int(question.buttons.size()) - 1;
        const Shown shown{Shown::Question,        caption, text,  question.buttons,
                          question.defaultButton, {},      escape};
        if (hooks->shown) hooks->shown(shown);
        return hooks->question(shown);
    }
    return makeQuestionBox(caption, text, question)->exec();
}

void show(Shown::Kind kind, const QString& caption, const QString& text,
          const QString& details = QString())
{
    if (hooks && hooks->shown) {
        hooks->shown({kind, caption, text, {}, 0, details});
        return;
    }
    makeBox(kind, caption, text, details)->exec();
}

} // namespace

std::unique_ptr<QDialog> makeBox(Shown::Kind kind, const QString& caption, const QString& text,
                                 const QString& details)
{
    const auto icon =
        kind == Shown::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    using B = MessageDialog::Button;
    if (kind == Shown::Question) return makeQuestionBox(caption, text, saveQuestion);
    const QList<B> ok = {{QString(), QDialogButtonBox::AcceptRole, QDialog::Accepted}};
    return std::make_unique<MessageDialog>(caption, text, icon, kind != Shown::Message,
                                           kind != Shown::About, ok, QDialog::Rejected, 0, details);
}

QString applicationTitle()
{
    const QString program = QFileInfo(QGuiApplication::applicationFilePath()).fileName();
    const QString name = program.section(u'.', 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

void showMessage(const QString& text)
{
    show(Shown::Message, applicationTitle(), text);
}

void showError(const QString& text, const QString& details)
{
    show(Shown::Error, applicationTitle(), text, details);
}

void showAbout(const QString& caption, const QString& text)
{
    show(Shown::About, caption, text);
}

std::unique_ptr<QDialog> makeQuestionBox(const QString& caption, const QString& text,
                                         const Question& question)
{
    const QStringList& buttons = question.buttons;
    QList<MessageDialog::Button> answers;
    // Escape answers the last button, unless it has an answer of its own.
    const bool escapeOwn = question.escapeAnswer >= 0;
    for (int i = 0; i < int(buttons.size()); ++i) {
        const bool last = !escapeOwn && i + 1 == int(buttons.size());
        const auto role = last     ? QDialogButtonBox::RejectRole
                          : i == 0 ? QDialogButtonBox::AcceptRole
                                   : QDialogButtonBox::DestructiveRole;
        answers.append({buttons[i], role, i});
    }
    return std::make_unique<MessageDialog>(
        caption, text, QStyle::SP_MessageBoxQuestion, false, true, answers,
        escapeOwn ? question.escapeAnswer : int(buttons.size()) - 1, question.defaultButton);
}

const Question saveQuestion{
    {QStringLiteral("Сохранить"), QStringLiteral("Не сохранять"), QStringLiteral("Отмена")}, 0};
const Question transferQuestion{
    {QStringLiteral("Перенести"), QStringLiteral("Не переносить"), QStringLiteral("Отмена")}, 0};
const Question replaceQuestion{{QStringLiteral("Заменить"), QStringLiteral("Отмена")}, 1};
const Question recoveryQuestion{{QStringLiteral("Восстановить"), QStringLiteral("Удалить")}, 0, 2};
const Question unrecoverableQuestion{{QStringLiteral("Удалить")}, 0, 1};

SaveAnswer askToSave(const QString& text)
{
    return SaveAnswer(ask(text, saveQuestion));
}

TransferAnswer askToTransfer(const QString& text)
{
    return TransferAnswer(ask(text, transferQuestion));
}

ReplaceAnswer askToReplace(const QString& text)
{
    return ReplaceAnswer(ask(text, replaceQuestion));
}

RecoveryAnswer askToRecover(const QString& text, bool restorable)
{
    if (restorable) return RecoveryAnswer(ask(text, recoveryQuestion));
    return ask(text, unrecoverableQuestion) == 0 ? RecoveryAnswer::Remove : RecoveryAnswer::Leave;
}

std::optional<QString> execute(QFileDialog& dialog)
{
    if (hooks && hooks->fileDialog) return hooks->fileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void closeCompletionWithDialog(QFileDialog& dialog)
{
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (auto* completer : dialog.findChildren<QCompleter*>())
            if (completer->popup()) completer->popup()->hide();
    });
}

void datesAndSizesInRussian(QFileDialog& dialog)
{
    dialog.setProxyModel(new RussianFileList(&dialog));
    dialog.installEventFilter(new ColumnsFitTheirText(&dialog));
}

void setTestHooks(TestHooks* h)
{
    hooks = h;
}

} // namespace dialogs
