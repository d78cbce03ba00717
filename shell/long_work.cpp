// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "shell/long_work.h"

#include "shell/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

using symmatrix::Progress;

namespace {

// Work that ends sooner shows no dialog.
std::chrono::milliseconds quietTime = LongWork::usualQuietTime;
constexpr std::chrono::milliseconds barUpdate(100);
constexpr int barSteps = 1000;
constexpr int labelWidth = 420;

Progress* runningProgress = nullptr;

// Told on the GUI thread, through its event queue, that the work's thread is
// done with the work.
class Waker : public QObject {
public:
    bool done = false;
    QEventLoop* waiting = nullptr;

    void wake()
    {
        done = true;
        if (waiting) waiting->quit();
    }
};

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::Gesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// Keeps the user's input from every window but the progress dialog, and
// brings the dialog back to the front when another window is made active. Qt's
// own modality is not used: it would drop the main window's close, which must
// reach the window to end the program.
class InputGate : public QObject {
public:
    QWidget* open = nullptr; // the progress dialog, while it shows

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && open && !inDialog(watched)) {
            QTimer::singleShot(0, open, [dialog = open] {
                dialog->raise();
                dialog->activateWindow();
            });
        }
        return isUserInput(event->type()) && !inDialog(watched);
    }

private:
    bool inDialog(const QObject* watched) const
    {
        if (!open) return false;
        if (auto* widget = qobject_cast<const QWidget*>(watched)) return widget->window() == open;
        if (auto* window = qobject_cast<const QWindow*>(watched))
            return window == open->windowHandle();
        return false;
    }
};

class ProgressDialog : public QDialog {
public:
    ProgressDialog(QWidget* owner, const QString& label, Progress& progress, bool stoppable)
        : QDialog(owner), progress_(progress), stoppable_(stoppable)
    {
        setObjectName(QString::fromLatin1(LongWork::dialogName));
        setWindowTitle(dialogs::applicationTitle());
        auto* what = new QLabel;
        what->setObjectName(QStringLiteral("LabelWhat"));
        what->setText(what->fontMetrics().elidedText(label, Qt::ElideMiddle, labelWidth));
        what->setToolTip(label);
        what->setMinimumWidth(labelWidth);
        bar_ = new QProgressBar;
        bar_->setObjectName(QStringLiteral("Bar"));
        bar_->setTextVisible(false);
        count_ = new QLabel;
        count_->setObjectName(QStringLiteral("LabelCount"));
        cancel_ = new QPushButton(QStringLiteral("Отмена"));
        cancel_->setObjectName(QStringLiteral("ButtonCancel"));
        connect(cancel_, &QPushButton::clicked, this, &ProgressDialog::reject);

        auto* layout = new QVBoxLayout(this);
        layout->setSizeConstraint(QLayout::SetFixedSize);
        layout->addWidget(what);
        layout->addWidget(bar_);
        layout->addWidget(count_);
        layout->addWidget(cancel_, 0, Qt::AlignHCenter);
        cancel_->setVisible(stoppable);

        connect(&timer_, &QTimer::timeout, this, &ProgressDialog::showProgress);
        timer_.start(barUpdate);
        showProgress();
        adjustSize();
        cancel_->setFocus();
    }

    // "Отмена", Escape and the title bar's close button: the dialog stays
    // until the work has stopped.
    void reject() override
    {
        if (!stoppable_) return;
        progress_.requestStop();
        cancel_->setEnabled(false);
    }

private:
    void showProgress()
    {
        const std::uint64_t done = progress_.done.load(std::memory_order_relaxed);
        const std::uint64_t total = progress_.total.load(std::memory_order_relaxed);
        const QLocale locale;
        const QString of =
            total ? QStringLiteral(" из ") + locale.toString(qulonglong(total)) : QString();
        const bool rows = progress_.unit.load(std::memory_order_relaxed) == Progress::Unit::Rows;
        count_->setText(
            (rows ? QStringLiteral("Записано строк: ") : QStringLiteral("Прочитано байт: ")) +
            locale.toString(qulonglong(done)) + of);
        if (total) {
            bar_->setRange(0, barSteps);
            bar_->setValue(int(double(std::min(done, total)) / double(total) * barSteps));
        } else {
            bar_->setRange(0, 0); // a busy bar: how much is to come is not known
        }
    }

    Progress& progress_;
    const bool stoppable_;
    QProgressBar* bar_;
    QLabel* count_;
    QPushButton* cancel_;
    QTimer timer_;
};

} // namespace

bool LongWork::run(QWidget* owner, const QString& label, const std::function<void(Progress&)>& work,
                   bool stoppable)
{
    // No input reaches a second command while one runs; should one come some
    // other way, it does not start.
    if (runningProgress) return false;

    Progress progress;
    Waker waker;
    std::exception_ptr failure;
    InputGate gate;
    qApp->installEventFilter(&gate);
    runningProgress = &progress;
    const auto over = qScopeGuard([&] {
        runningProgress = nullptr;
        qApp->removeEventFilter(&gate);
    });

    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(
            &waker, [&waker] { waker.wake(); }, Qt::QueuedConnection);
    });
    const auto joined = qScopeGuard([&] {
        if (!worker.joinable()) return;
        progress.requestStop();
        worker.join();
    });

    bool quietOver = quietTime.count() == 0;
    if (!quietOver) {
        QEventLoop loop;
        waker.waiting = &loop;
        QTimer::singleShot(quietTime, &loop, [&] {
            quietOver = true;
            loop.quit();
        });
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        waker.waiting = nullptr;
    }
    if (!waker.done && quietOver) {
        ProgressDialog dialog(owner, label, progress, stoppable);
        gate.open = &dialog;
        dialog.show();
        dialog.raise();
        dialog.activateWindow();
        QEventLoop loop;
        waker.waiting = &loop;
        if (!waker.done) loop.exec();
        waker.waiting = nullptr;
        gate.open = nullptr;
    }
    // Else the program is quitting, which ends every loop at once.
    if (!waker.done) progress.requestStop();
    worker.join();

    if (stoppable && progress.stopping()) return false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

void LongWork::setQuietTime(std::chrono::milliseconds time)
{
    quietTime = time;
}

bool LongWork::running()
{
    return runningProgress != nullptr;
}

void LongWork::stop()
{
    if (runningProgress) runningProgress->requestStop();
}
