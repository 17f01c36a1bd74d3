#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace orvane {

class UserDefaults;

// The user's choice of light, dark or system appearance, kept under
// "<bundle id>.appearance" and applied through the application's applier.
class AppearanceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(Appearance appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)

public:
    enum class Appearance { system, light, dark };
    Q_ENUM(Appearance)

    using Applier = std::function<void(Appearance)>;

    static QList<Appearance> allAppearances();
    static QString rawValue(Appearance appearance);
    static QString label(Appearance appearance);
    // Whether a choice shows dark: "system" follows the desktop's colour
    // scheme as the settings portal reports it (1 prefers dark, 2 prefers
    // light, 0 or no answer has no preference and shows light).
    static bool showsDark(Appearance appearance, std::optional<quint32> desktopColorScheme);

    // Loads the stored choice; does not apply it.
    explicit AppearanceSettings(UserDefaults& defaults, Applier applier = {}, QObject* parent = nullptr);

    QString key() const;
    Appearance appearance() const { return m_appearance; }
    // Stores and applies on every assignment; observers hear only of changes.
    void setAppearance(Appearance appearance);
    Q_INVOKABLE void applyCurrentAppearance();

Q_SIGNALS:
    void appearanceChanged();

private:
    UserDefaults* m_defaults;
    Applier m_applier;
    Appearance m_appearance = Appearance::system;
};

} // namespace orvane
