#include "shell/dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace dialogs {

namespace {

TestHooks* hooks = nullptr;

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
            return QLocale().formattedDataSize(files->size(source));
        case dateColumn:
            return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            break;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int sizeColumn = 1;
    static constexpr int dateColumn = 3;
};

// A message box that stays usable for long texts: never taller than most of
// the screen, its text scrolling and selectable.
class MessageDialog : public QDialog {
public:
    // The About box's lines are laid out by hand and keep their breaks; the
    // other boxes wrap their text.
    MessageDialog(const QString& caption, const QString& text, QStyle::StandardPixmap icon,
                  bool withIcon, bool wrap)
        : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowCloseButtonHint)
    {
        setWindowTitle(caption);
        setModal(true);
        auto* label = new QLabel(text);
        label->setObjectName(QStringLiteral("MessageText"));
        label->setWordWrap(wrap);
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        const int widest = wrap ? 560 : label->sizeHint().width();
        label->setMaximumWidth(widest);
        auto* scroll = new QScrollArea;
        scroll->setWidget(label);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

        auto* row = new QHBoxLayout;
        if (withIcon) {
            auto* picture = new QLabel;
            const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
            picture->setPixmap(style()->standardIcon(icon).pixmap(size, size));
            picture->setAlignment(Qt::AlignTop);
            row->addWidget(picture);
        }
        row->addWidget(scroll, 1);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(row);
        layout->addWidget(buttons, 0, Qt::AlignHCenter);

        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        label->adjustSize();
        const int width = std::min(widest, label->sizeHint().width());
        const int textHeight = wrap ? label->heightForWidth(width) : label->sizeHint().height();
        scroll->setMinimumSize(width, std::min(textHeight, screen.height() * 2 / 3));
        adjustSize();
        setFixedSize(size());
        move(screen.center() - rect().center());
    }
};

void show(Shown::Kind kind, const QString& caption, const QString& text)
{
    if (hooks && hooks->shown) {
        hooks->shown({kind, caption, text});
        return;
    }
    makeBox(kind, caption, text)->exec();
}

} // namespace

std::unique_ptr<QDialog> makeBox(Shown::Kind kind, const QString& caption, const QString& text)
{
    const auto icon =
        kind == Shown::Error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    return std::make_unique<MessageDialog>(caption, text, icon, kind != Shown::Message,
                                           kind != Shown::About);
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

void showError(const QString& text)
{
    show(Shown::Error, applicationTitle(), text);
}

void showAbout(const QString& caption, const QString& text)
{
    show(Shown::About, caption, text);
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
}

void setTestHooks(TestHooks* h)
{
    hooks = h;
}

} // namespace dialogs
