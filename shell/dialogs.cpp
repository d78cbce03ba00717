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
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <QVBoxLayout>

#include <array>

namespace dialogs {

namespace {

// Builds the modal boxes, runs file dialogs and adjusts how the latter look and close.
// showMessage, showError and showAbout go through show(), which either tells the shown hook or
// runs a box from makeBox; askToSave and execute look at hooks of their own first. The hooks
// pointer is the state they share: null means real dialogs, and a hook left empty in the struct
// leaves its own kind of dialog real. The struct is not copied or owned here, so it must outlive
// its installation.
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

// The width the view's cells take to show text whole, beside an icon of the
// size given, margins included.
int cellWidthFor(const QTreeView& view, const QString& text, QSize icon = {})
{
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.font = view.font();
    option.fontMetrics = QFontMetrics(view.font());
    option.features = QStyleOptionViewItem::HasDisplay;
    option.text = text;
    if (icon.isValid()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = icon;
    }
    return view.style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), &view).width();
}

// Fits a file dialog to its list each time it is shown. Qt sizes the size,
// type and date columns for English texts without their margins, and so cuts
// "190,50 MiB", "Текстовый документ" and "03.01.2027 00:58"; and the dialog's
// first size leaves no room for all four columns, nor for every place's name.
// The columns are widened to the widest text each can hold, and the dialog
// and its places panel to show them all; then the dialog is kept on its
// screen, and where that left the list too narrow, the rest give way to the
// names, sizes and dates.
class FitsItsList : public QObject {
public:
    FitsItsList(QFileDialog* dialog, std::function<void(QWidget&)> keepOnScreen)
        : QObject(dialog), keepOnScreen_(std::move(keepOnScreen))
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto& dialog = *static_cast<QWidget*>(watched);
        auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
        auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
        if (!list || !places || !splitter || splitter->count() != 2) {
            if (keepOnScreen_) keepOnScreen_(dialog);
            return false;
        }
        const Widths widths = widen(*list);
        makeRoom(dialog, *list, widths, *places, *splitter);
        if (keepOnScreen_) keepOnScreen_(dialog);
        giveWay(*list, widths, *places, *splitter);
        return false;
    }

private:
    // What the size, type and date columns need: for their texts, and for
    // their titles too.
    struct Widths {
        std::array<int, 4> texts{};
        std::array<int, 4> titled{};

        int othersTitled() const { return titled[1] + titled[2] + titled[3]; }
    };

    // Widens the size, type and date columns to their texts and titles.
    static Widths widen(QTreeView& list)
    {
        QStringList sizes = {fileSizeText(1023)};
        // The widest count of each unit, just below the next.
        for (qint64 unit = 1024; unit <= (qint64(1) << 50); unit *= 1024)
            sizes << fileSizeText(unit * 1024 - unit / 100 - 1);
        // Digits are of one width in the list's fonts, so any date and time
        // of two-digit parts stands for all.
        const QString date = fileDateText(QDateTime(QDate(2000, 12, 28), QTime(23, 58)));
        Widths widths;
        fit(list, sizeColumn, sizes, widths);
        fit(list, typeColumn, typeTexts(list), widths);
        fit(list, dateColumn, {date}, widths);
        return widths;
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

    // Widens the column to the widest of the texts and its title, unless it
    // is wider.
    static void fit(QTreeView& list, int column, const QStringList& texts, Widths& widths)
    {
        QHeaderView* header = list.header();
        int& needed = widths.texts[column];
        for (const QString& text : texts)
            needed = std::max(needed, cellWidthFor(list, text));
        widths.titled[column] = std::max(needed, header->sectionSizeHint(column));
        if (header->sectionSize(column) < widths.titled[column])
            header->resizeSection(column, widths.titled[column]);
    }

    // The list's width beside its columns: its frame and a vertical scroll
    // bar, which a long folder brings.
    static int listMargins(const QTreeView& list)
    {
        return 2 * list.frameWidth() +
               list.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &list);
    }

    // The width of a name of a dozen letters with its icon: the least the
    // name column is given.
    static int nameFewest(const QTreeView& list)
    {
        return cellWidthFor(list, QStringLiteral("matrix12.txt"), list.iconSize()) +
               list.indentation();
    }

    // Moves width from the places panel to the list, or back where given is
    // negative.
    static void moveSplitter(QSplitter& splitter, int given)
    {
        QList<int> sizes = splitter.sizes();
        sizes[0] -= given;
        sizes[1] += given;
        splitter.setSizes(sizes);
    }

    // Widens the dialog by what its list and its
    // places panel lack to show every column and every place whole, and gives
    // the panel its part.
    static void makeRoom(QWidget& dialog, const QTreeView& list, const Widths& widths,
                         const QListView& places, QSplitter& splitter)
    {
        const int listWanted =
            list.header()->sectionSize(0) + widths.othersTitled() + listMargins(list);
        const int placesWanted = places.sizeHintForColumn(0) + 2 * places.frameWidth();
        const int listShort = std::max(0, listWanted - list.width());
        const int placesShort = std::max(0, placesWanted - places.width());
        const int wider = listShort + placesShort;
        if (wider == 0) return;
        const int placesWidth = splitter.sizes()[0];
        // Placed after, centred on its window as a dialog is.
        dialog.resize(dialog.width() + wider, dialog.height());
        moveSplitter(splitter, splitter.sizes()[0] - (placesWidth + placesShort));
    }

    // Where the list is narrower than its columns, the others give way so
    // that the names, sizes and dates stay whole and in view: the name column
    // down to a name of a dozen letters, the columns' titles down to their
    // texts, the places panel down to its icons, and last the type column,
    // the same for every file the dialog lists.
    static void giveWay(QTreeView& list, const Widths& widths, QListView& places,
                        QSplitter& splitter)
    {
        QHeaderView* header = list.header();
        const auto shortBy = [&] {
            int columns = 0;
            for (int column = 0; column < header->count(); ++column)
                if (!header->isSectionHidden(column))
                    columns += column == dateColumn
                                   ? std::min(header->sectionSize(column), widths.titled[column])
                                   : header->sectionSize(column);
            return columns + listMargins(list) - list.width();
        };
        if (shortBy() <= 0) return;
        const int name = header->sectionSize(0);
        header->resizeSection(0, std::max(nameFewest(list), name - shortBy()));
        for (int column : {dateColumn, typeColumn, sizeColumn}) {
            const int less = std::clamp(shortBy(), 0, widths.titled[column] - widths.texts[column]);
            header->resizeSection(column, widths.titled[column] - less);
        }
        if (shortBy() <= 0) return;
        const int placesFewest = places.iconSize().width() + 2 * places.frameWidth() +
                                 places.fontMetrics().horizontalAdvance(QStringLiteral("w…"));
        moveSplitter(splitter, std::clamp(splitter.sizes()[0] - placesFewest, 0, shortBy()));
        if (shortBy() <= 0) return;
        const int typeFewest = cellWidthFor(list, QStringLiteral("www…"));
        header->resizeSection(typeColumn,
                              std::max(typeFewest, header->sectionSize(typeColumn) - shortBy()));
    }

    std::function<void(QWidget&)> keepOnScreen_;
};

// The object name of every message box and question, by which assistive
// technology is told they are alerts.
constexpr QLatin1StringView boxName("MessageBox");

// Qt offers a factory the class names of an object's meta-object chain. MessageDialog has no
// Q_OBJECT, so it goes by "QDialog" here, and the object name tells it from other dialogs. Null
// leaves the object to other factories.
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
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // A wrapped text is as wide as its longest paragraph, up to a width
        // that reads well and stays on a small screen, frame and margins
        // beside it: a short question takes one line, a longer one two.
        const int widest = wrap ? std::min(560, screen.width() * 4 / 5) : label->sizeHint().width();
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

        label->adjustSize();
        // A word-wrapped label's own hint is a narrow column of several
        // lines: the text's width is taken from its paragraphs instead. The
        // details' line is as wide as the text's, or wider when it needs.
        const int textWidth = wrap ? label->fontMetrics()
                                             .boundingRect(QRect(0, 0, widest, screen.height()),
                                                           Qt::TextWordWrap, text)
                                             .width() +
                                         1
                                   : label->sizeHint().width();
        const int width =
            std::min(widest, std::max(textWidth, where ? where->sizeHint().width() : 0));
        const int textHeight = wrap ? label->heightForWidth(width) : label->sizeHint().height();
        scroll->setMinimumSize(width, std::min(textHeight, screen.height() * 2 / 3));
        if (where) where->setMinimumWidth(width);
        adjustSize();
        setFixedSize(size());
        move(screen.center() - rect().center());
    }

    // QDialog calls this for Escape and for the title bar's close. Its own version would end with
    // QDialog::Rejected, which is 0, the same number as SaveAnswer::Save, so a dismissed question
    // would read as "save".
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
    // "SYMMATRIX.test.exe" gives "SYMMATRIX", then "Symmatrix": the first letter keeps its case.
    // An empty name stays empty.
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
    // An accepted dialog with nothing selected counts as cancelled, which also keeps constFirst()
    // off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void closeCompletionWithDialog(QFileDialog& dialog)
{
    // finished comes after accepting and cancelling alike. The completers are looked up at that
    // moment, so ones made after this call are found too.
    QObject::connect(&dialog, &QDialog::finished, &dialog, [&dialog] {
        for (auto* completer : dialog.findChildren<QCompleter*>())
            if (completer->popup()) completer->popup()->hide();
    });
}

void datesAndSizesInRussian(QFileDialog& dialog)
{
    // The dialog is the proxy's parent and deletes it. Proxies work with Qt's own file dialog, not
    // with the platform's native one.
    dialog.setProxyModel(new RussianFileList(&dialog));
}

void fitToItsListWhenShown(QFileDialog& dialog, std::function<void(QWidget&)> keepOnScreen)
{
    dialog.installEventFilter(new FitsItsList(&dialog, std::move(keepOnScreen)));
}

void setTestHooks(TestHooks* h)
{
    hooks = h;
}

} // namespace dialogs
