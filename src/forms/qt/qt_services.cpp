/*
 * Supplies the desktop side of the window models: the open-file dialog, the beep, the help window
 * and the closing of leftover windows at the program's end. QtServices holds one object of each,
 * installs them when it is built and puts the earlier ones back when it is destroyed, so nested
 * instances must end in reverse order. The file dialog and the help window take the modal or
 * active window as their parent, so that they open over it.
 */
#include "forms/qt/qt_services.h"

#include "forms/message_box.h"
#include "forms/qt/form_view.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QUrl>

namespace orbita::forms::qt {

namespace {

// The window that new windows are shown over: the modal one, else the active one.
QWidget *hostWindow()
{
    // Qt blocks input to windows outside the modal one's own children, so the modal window must be
    // preferred as parent. The result is nullptr when the program has no active window.
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}

// The file dialog's "Type" column in Russian: Qt's translations leave the
// kinds of entries ("Folder", "File") in English.
class RussianTypeIconProvider final : public QFileIconProvider {
public:
    QString type(const QFileInfo &info) const override
    {
        // Asked before isDir, because a root is a directory too.
        if (info.isRoot())
            return QStringLiteral("Диск");
        if (info.isDir())
            return QStringLiteral("Папка");
        if (info.suffix().isEmpty())
            return QStringLiteral("Файл");
        return QStringLiteral("Файл «%1»").arg(info.suffix());
    }
};

}  // namespace

QStringList qtNameFilters(const QString &filter)
{
    // Captures the text before the last parentheses, the blanks between, and what is inside:
    // "Журнал СБД(*.adm)" gives "Журнал СБД", "" and "*.adm".
    static const QRegularExpression trailing(QStringLiteral("^(.*?)(\\s*)\\(([^()]*)\\)\\s*$"));
    static const QRegularExpression separators(QStringLiteral("[;\\s]+"));
    QStringList out;
    for (const FileFilter &f : parseFileFilter(filter)) {
        const QString patterns = f.patterns.join(QLatin1Char(' '));
        const QRegularExpressionMatch m = trailing.match(f.description);
        if (m.hasMatch()) {
            const QStringList inside = m.captured(3).split(separators, Qt::SkipEmptyParts);
            // Compared as sets, so order and repeats do not matter: "Logs (*.log;*.txt)" matches
            // the patterns *.txt and *.log. The parentheses are then written anew with blanks
            // between the patterns, as Qt expects. When the sets differ, the parentheses belong to
            // the description and the patterns are appended after it.
            if (QSet<QString>(inside.begin(), inside.end()) == QSet<QString>(f.patterns.begin(), f.patterns.end())) {
                out.append(m.captured(1) + m.captured(2) + QLatin1Char('(') + patterns + QLatin1Char(')'));
                continue;
            }
        }
        if (f.description.isEmpty())
            out.append(QLatin1Char('(') + patterns + QLatin1Char(')'));
        else
            out.append(f.description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
    }
    return out;
}

QString QtFileDialog::getOpenFileName(const OpenFileRequest &request)
{
    RussianTypeIconProvider types;  // outlives the dialog that asks it
    QFileDialog dialog(hostWindow(), request.title, request.initialDir);
    dialog.setObjectName(QStringLiteral("OpenFileDialog"));
    dialog.setIconProvider(&types);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    const QStringList filters = qtNameFilters(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // Cancelling gives a null string, the same answer as an empty selection.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return QString();
    return QFileInfo(chosen.first()).absoluteFilePath();
}

void QtBeeper::beep()
{
    QApplication::beep();
}

QtHelpViewer::~QtHelpViewer()
{
    // The QPointer is null again if the window was closed or its parent deleted it, so nothing is
    // deleted twice.
    if (browser_)
        delete browser_.data();
}

bool QtHelpViewer::showHelp(const QString &filePath, HelpCommand command)
{
    const QFileInfo info(filePath);
    // Checked before the browser is touched, so a bad path leaves an open help window as it was.
    if (!info.isFile() || !info.isReadable()) {
        QMessageBox::warning(hostWindow(), programTitle(),
                             QStringLiteral("Файл справки не найден: %1").arg(QDir::toNativeSeparators(filePath)));
        return false;
    }
    if (!browser_) {
        QWidget *host = hostWindow();
        // The Qt::Window flag set next makes this a window of its own although it has a parent;
        // the parent still deletes it when it goes.
        browser_ = new QTextBrowser(host);
        browser_->setWindowFlags(Qt::Window);
        // Closing deletes the browser and so clears browser_, which is how the next call knows to
        // build a new one.
        browser_->setAttribute(Qt::WA_DeleteOnClose);
        browser_->setObjectName(QStringLiteral("HelpWindow"));
        browser_->setOpenExternalLinks(false);
        browser_->setOpenLinks(true);
        // Esc closes the instructions, as it closes the station's own windows.
        auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), browser_, browser_.data(), &QWidget::close,
                                    Qt::WindowShortcut);
        close->setObjectName(QStringLiteral("CloseHelp"));
        const QScreen *screen = host ? host->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
        // Three fifths of the free width and three quarters of the height: 1920 x 1040 gives 1152
        // x 780, centred below.
        const QSize size(area.width() * 3 / 5, area.height() * 3 / 4);
        browser_->resize(size);
        browser_->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    // The page is loaded first because the window title comes from the document; the file name
    // stands in for a missing title.
    browser_->setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    const QString title = browser_->documentTitle();
    browser_->setWindowTitle(title.isEmpty() ? info.fileName() : title);
    if (command == HelpCommand::Contents) {
        // The contents head the page.
        browser_->moveCursor(QTextCursor::Start);
        browser_->verticalScrollBar()->setValue(0);
    }
    browser_->show();
    browser_->raise();
    browser_->activateWindow();
    return true;
}

void QtProgram::endPlatform()
{
    // Windows that are no window models (the help window) close with the program.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Form views are passed over here, as they belong to window models. A delete-on-close
        // widget is only scheduled for deletion by close(), so the pointers in the list stay valid
        // during the loop.
        if (w->isVisible() && !qobject_cast<FormView *>(w))
            w->close();
    }
}

// The service objects are declared before the previous pointers, so they are already built when
// their addresses are installed.
QtServices::QtServices()
    : previousDialog_(FileDialog::install(&fileDialog)),
      previousBeeper_(Beeper::install(&beeper)),
      previousHelp_(HelpViewer::install(&helpViewer)),
      previousProgram_(Program::install(&program))
{
}

QtServices::~QtServices()
{
    // Runs before the members are destroyed, so the installed pointers do not outlive the services
    // they point to.
    FileDialog::install(previousDialog_);
    Beeper::install(previousBeeper_);
    HelpViewer::install(previousHelp_);
    Program::install(previousProgram_);
}

}  // namespace orbita::forms::qt
