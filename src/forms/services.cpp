/*
 * Splits file filters, ends the program and swaps headless services into the process-wide slots.
 * The headless dialog and help viewer record what they are asked, and HeadlessServices keeps all
 * four services installed for its own lifetime. Ending the program unloads the windows first and
 * calls the platform hook last.
 */
#include "forms/services.h"

#include "forms/modal.h"

namespace orbita::forms {

namespace {

// The installed shower, or nullptr (current() would throw).
ModalShower *installedShower()
{
    // install() hands back the instance it replaces, so the slot stays empty until the next line
    // restores it.
    ModalShower *shower = ModalShower::install(nullptr);
    ModalShower::install(shower);
    return shower;
}

}  // namespace

std::vector<FileFilter> parseFileFilter(const QString &filter)
{
    std::vector<FileFilter> out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // "a|*.x;*.y|" splits into three parts: i = 0 takes the pair, i = 2 fails 3 < 3.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        FileFilter f;
        f.description = parts[i];
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'))) {
            const QString pattern = p.trimmed();
            if (!pattern.isEmpty())
                f.patterns.append(pattern);
        }
        if (f.description.isEmpty() && f.patterns.isEmpty())
            continue;
        out.push_back(f);
    }
    return out;
}

FileDialog::~FileDialog() = default;

QString HeadlessFileDialog::getOpenFileName(const OpenFileRequest &request)
{
    requests_.push_back(request);
    if (answers_.empty())
        return QString();
    const QString path = answers_.front();
    answers_.pop_front();
    return path;
}

Beeper::~Beeper() = default;

HelpViewer::~HelpViewer() = default;

bool HeadlessHelpViewer::showHelp(const QString &filePath, HelpCommand command)
{
    opened_.push_back({filePath, command});
    return true;
}

Program::~Program() = default;

void Program::end()
{
    if (ended_)
        return;
    // Set before unloading, so that code resuming after a modal call sees ended() true and a
    // nested end() returns at once.
    ended_ = true;
    if (ModalShower *shower = installedShower())
        shower->unloadAll();
    endPlatform();
}

HeadlessServices::HeadlessServices()
    : previousDialog_(FileDialog::install(&fileDialog)),
      previousBeeper_(Beeper::install(&beeper)),
      previousHelp_(HelpViewer::install(&helpViewer)),
      previousProgram_(Program::install(&program))
{
}

HeadlessServices::~HeadlessServices()
{
    // Restored before the members are destroyed, so the slots stop pointing at them in time.
    FileDialog::install(previousDialog_);
    Beeper::install(previousBeeper_);
    HelpViewer::install(previousHelp_);
    Program::install(previousProgram_);
}

}  // namespace orbita::forms
