#pragma once
// The file orbita-import writes: a temporary file beside the destination,
// moved into place at the end, never over a file that appeared in the
// meantime. Its name holds the writing process's id (".DST.import-PID-XXXXXX";
// the Access reader's own part file adds ".XXXXXX" and a leading "."), so
// that what a run killed outright left behind is recognised and removed by
// the next run there. Plain C++ and POSIX, shared by orbita-import and
// orbita-import-full.

#include <stdexcept>
#include <string>

namespace orbita::app {

// A failure, worded for the user: the destination is taken, its folder is
// missing, the file cannot be created or moved into place.
class DestinationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ImportDestination {
public:
    // Checks that the destination is free and its folder exists, removes
    // what killed runs left in that folder (telling so on stderr) and
    // creates the temporary file. Throws DestinationError.
    explicit ImportDestination(const std::string &path);
    ~ImportDestination();
    ImportDestination(ImportDestination &&other) noexcept;
    ImportDestination(const ImportDestination &) = delete;
    ImportDestination &operator=(const ImportDestination &) = delete;

    const std::string &tempPath() const { return temp_; }
    // Removes the temporary file.
    void discard();
    // Moves the temporary file into place with the usual permissions and
    // flushes the folder, so that the new name survives a crash as the
    // flushed copy does. Throws DestinationError (the temporary file, or the
    // copy under its new name, is then removed).
    void commit();

private:
    std::string path_;
    std::string temp_;
};

// Holds back the interrupting signals (SIGINT, SIGTERM, SIGHUP, SIGQUIT)
// while the copy is written, so that an interrupted run still removes its
// temporary file; the copy's child process keeps the default actions and
// ends at once.
void holdInterruptingSignals();
// Whether an interrupting signal has come since they were held back.
bool interrupted();

// The message quoting of orbita-import: the path in double quotes.
std::string quotedPath(const std::string &path);

}  // namespace orbita::app
