// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "forms/startup.h"

#include "cells/memory_room.h"
#include "forms/work_record.h"
#include "shell/application.h"
#include "shell/dialogs.h"
#include "shell/long_work.h"

#include "cells/memory_room.h"
#include "errors/errors.h"
#include "recovery/record_cells.h"
#include "recovery/recovery_record.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>

using namespace symmatrix::recovery;

namespace {

// The stack of each thread of Qt's pool, which the drawing uses to fill large
// areas: shallow work, which its default of the process's stack limit (8 MB,
// counted in full by an address-space limit) far exceeds.
constexpr std::uint64_t drawingStackBytes = std::uint64_t(1) << 20;
// What the kernel and the thread itself touch of each: its task, its own
// stack, the top of this one.
constexpr std::uint64_t drawingThreadKeep = std::uint64_t(64) << 10;

// What the windows may take while a long load runs beside them, drawing and
// showing its progress: two images of the largest screen's pixels (a window
// shown or grown to the whole screen, and the dialog over it), Qt's drawing
// threads, and room for Qt's caches. Qt waits forever for a drawing thread
// that could not start, so these must never be short. The threads are
// counted as at least 16, so that the windows leave a load the same room on
// any machine of up to 16 processors.
void keepDrawingMemoryAside()
{
    std::uint64_t pixels = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QSize size = screen->size() * screen->devicePixelRatio();
        pixels = std::max(pixels, std::uint64_t(size.width()) * std::uint64_t(size.height()));
    }
    QThreadPool* const pool = QThreadPool::globalInstance();
    pool->setStackSize(unsigned(drawingStackBytes));
    const auto threads = std::uint64_t(std::max(pool->maxThreadCount(), 16));
    const std::uint64_t drawing = 2 * 4 * pixels + (std::uint64_t(8) << 20);
    symmatrix::keepMemoryAside(drawing + threads * drawingThreadKeep,
                               drawing + threads * (drawingStackBytes + drawingThreadKeep));
}

} // namespace

ProgramWindows::ProgramWindows()
{
    // The windows hold one large matrix after another: what a matrix, the
    // editor's copy or a load's buffers leave when they go goes back at once.
    symmatrix::giveBackFreedMemoryPromptly();
    // The loads run on a thread of their own while the windows draw; what
    // the drawing takes must not be counted as the load's room.
    keepDrawingMemoryAside();
    main_ = std::make_unique<TFormMain>();
    FormMain = main_.get();
    // Owned by the main window, so that they stay above it.
    editor_ = std::make_unique<TFormEdit>(main_.get());
    FormEdit = editor_.get();
    sizeDialog_ = std::make_unique<TFNewMatr>(main_.get());
    FNewMatr = sizeDialog_.get();
}

ProgramWindows::~ProgramWindows()
{
    record_.reset();
    TargetGrid = nullptr;
    TargetForm = nullptr;
    sizeDialog_.reset();
    FNewMatr = nullptr;
    editor_.reset();
    FormEdit = nullptr;
    main_.reset();
    symmatrix::keepMemoryAside(0, 0);
    FormMain = nullptr;
}

namespace {

QString nameOf(const std::string& fileName)
{
    return fileName.empty() ? QStringLiteral("без имени")
                            : QStringLiteral("«%1»").arg(
                                  QFileInfo(QFile::decodeName(fileName.c_str())).fileName());
}

// What the question tells of a record: its file and the time of its last change.
QString recordLines(const RecordOffer& offer)
{
    QString lines =
        QStringLiteral("Файл: %1\nПоследнее изменение: %2")
            .arg(nameOf(offer.fileName()), QDateTime::fromMSecsSinceEpoch(offer.changedAtMs())
                                               .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    if (offer.editorHoldsEdits())
        lines += QStringLiteral("\nВ окне редактирования были несохранённые изменения.");
    return lines;
}

// What became of the file since the matrix was last opened from it or saved
// to it, when anything did.
QString fileSinceLines(const RecordOffer& offer)
{
    switch (offer.fileSince()) {
    case FileSince::Unchanged:
        return {};
    case FileSince::Changed:
        return QStringLiteral("\n\nФайл %1 изменился на диске с тех пор, как матрица была открыта "
                              "из него или сохранена в него. «Восстановить» вернёт матрицу такой, "
                              "какой она была в программе, а не новое содержимое файла; "
                              "сохранение её в этот файл заменит его новое содержимое.")
            .arg(nameOf(offer.fileName()));
    case FileSince::Missing:
        return QStringLiteral("\n\nФайла %1 больше нет на диске: он удалён или переименован с тех "
                              "пор, как матрица была открыта из него или сохранена в него. "
                              "«Восстановить» вернёт матрицу такой, какой она была в программе.")
            .arg(nameOf(offer.fileName()));
    }
    return {};
}

QString recoveryQuestion(const RecordOffer& offer, const std::optional<QString>& fileNamed)
{
    QString text = QStringLiteral("Работа программы была прервана. Восстановить несохранённую "
                                  "матрицу?\n\n") +
                   recordLines(offer) + fileSinceLines(offer);
    if (fileNamed)
        text += QStringLiteral("\n\nФайл «%1», названный при запуске, тогда открыт не будет.")
                    .arg(QFileInfo(*fileNamed).fileName());
    return text;
}

QString unrecoverableText(const RecordOffer& offer, const QString& why)
{
    return QStringLiteral("Работа программы была прервана, но несохранённую матрицу не "
                          "восстановить: %1\n\n")
               .arg(why) +
           recordLines(offer);
}

QString whyUnrecoverable(const RecordOffer& offer, bool fileChanged, const std::string& damage)
{
    if (fileChanged && offer.fileSince() == FileSince::Missing)
        return QStringLiteral("файла %1 больше нет на диске, а записаны лишь изменения к нему.")
            .arg(nameOf(offer.fileName()));
    if (fileChanged)
        return QStringLiteral("файл %1 изменился на диске с тех пор, как матрица была открыта из "
                              "него или сохранена в него, и записанные изменения к нему не "
                              "применить.")
            .arg(nameOf(offer.fileName()));
    return QStringLiteral("запись о ней повреждена (%1).").arg(QString::fromStdString(damage));
}

} // namespace

bool ProgramWindows::recoverThenKeepRecord(const std::string& folder,
                                           const std::optional<QString>& fileNamed)
{
    std::vector<RecordOffer> offers = findRecords(folder);
    record_ = std::make_unique<WorkRecord>(folder);
    for (RecordOffer& offer : offers) {
        if (!offer.damage().empty()) {
            const QString why =
                whyUnrecoverable(offer, offer.stepsNeedChangedFile(), offer.damage());
            if (dialogs::askToRecover(unrecoverableText(offer, why), false) ==
                dialogs::RecoveryAnswer::Remove)
                removeRecord(std::move(offer));
            continue;
        }
        switch (dialogs::askToRecover(recoveryQuestion(offer, fileNamed), true)) {
        case dialogs::RecoveryAnswer::Leave:
            continue;
        case dialogs::RecoveryAnswer::Remove:
            removeRecord(std::move(offer));
            continue;
        case dialogs::RecoveryAnswer::Restore:
            break;
        }
        std::optional<Recovered> back;
        bool finished = false;
        Application::dispatch([&] {
            try {
                finished = LongWork::run(
                    main_.get(), QStringLiteral("Восстановление несохранённой матрицы…"),
                    [&](symmatrix::Progress& progress) { back = recover(offer, &progress); });
            } catch (const RecordDamaged& damaged) {
                const bool fileChanged = dynamic_cast<const RecordFileChanged*>(&damaged);
                dialogs::showMessage(
                    unrecoverableText(offer, whyUnrecoverable(offer, fileChanged, damaged.what())));
            }
        });
        // Told as damage or by the error report, or stopped: the record stays.
        if (!finished || !back) continue;
        const bool withEditor = back->editor.has_value();
        main_->takeRecovered(std::move(back->main), QFile::decodeName(back->fileName.c_str()));
        if (withEditor) editor_->showRecovered(std::move(*back->editor));
        WorkRecord::adopt(std::move(offer), withEditor);
        return true;
    }
    return false;
}

std::optional<QString> fileOnCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty()) return std::nullopt;
    QStringList names = arguments;
    const bool optionsEnded = names.front() == QStringLiteral("--");
    if (optionsEnded) names.removeFirst();
    const bool oneName = names.size() == 1 && !names.front().isEmpty() &&
                         (optionsEnded || !names.front().startsWith(u'-'));
    if (!oneName) {
        std::fputs("usage: symmatrix [FILE]\n", stderr);
        return std::nullopt;
    }
    // The Open dialog gives full paths; so does the command line, then.
    return QFileInfo(names.front()).absoluteFilePath();
}

void openFromCommandLine(const QStringList& arguments)
{
    openFromCommandLine(fileOnCommandLine(arguments));
}

void openFromCommandLine(const std::optional<QString>& name)
{
    if (!name) return;
    QTimer::singleShot(0, FormMain, [name = *name] {
        Application::dispatch([&] { FormMain->openChosen(name); });
    });
}
