#pragma once
// The station's settings over folders of a test's own, installed for the
// lifetime of the object, with no environment changed. The settings are read
// once when made, as at a program's start: after a test changes a file,
// restart() reads them again.

#include "common/service.h"
#include "db/station_settings.h"

#include <memory>

namespace orbita::test {

class ScopedSettings {
public:
    explicit ScopedSettings(db::SettingsFolders folders)
        : previous_(db::StationSettings::installed() ? &db::StationSettings::current() : nullptr)
    {
        restart(std::move(folders));
    }
    // Settings in one folder alone, the user's.
    explicit ScopedSettings(const QString &userFolder) : ScopedSettings(db::SettingsFolders{userFolder, {}, {}}) {}
    ~ScopedSettings() { db::StationSettings::install(previous_); }
    ScopedSettings(const ScopedSettings &) = delete;
    ScopedSettings &operator=(const ScopedSettings &) = delete;

    void restart() { restart(settings_->folders()); }
    const db::StationSettings &settings() const { return *settings_; }

private:
    void restart(db::SettingsFolders folders)
    {
        auto fresh = std::make_unique<db::StationSettings>(std::move(folders));
        db::StationSettings::install(fresh.get());
        settings_ = std::move(fresh);
    }

    db::StationSettings *previous_;
    std::unique_ptr<db::StationSettings> settings_;
};

}  // namespace orbita::test
