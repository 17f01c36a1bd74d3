#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orvane {

// The tabs of the settings window; the selected one is kept in the user
// defaults as its raw value.
enum class SettingsTab { general, account, recording, storage, diagnostics };

inline constexpr std::array<SettingsTab, 5> allSettingsTabs{SettingsTab::general, SettingsTab::account, SettingsTab::recording,
                                                            SettingsTab::storage, SettingsTab::diagnostics};

QString rawValue(SettingsTab tab);
QString title(SettingsTab tab);
// A system symbol's name.
QString systemImage(SettingsTab tab);
QString settingsTabPersistenceKey();
// Exact match only: "Storage" is no tab.
std::optional<SettingsTab> settingsTabFromRawValue(const QString& raw);
// Nothing stored, or a text that names no tab, selects the general tab.
SettingsTab settingsTabFromPersistedRawValue(const std::optional<QString>& stored);

} // namespace orvane
