#pragma once

#include <QObject>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The introduction's last page: where the application lives once the
// window is closed. With a tray it names the corner the icon sits in; a
// desktop without a tray is told so plainly, and the main window stays the
// way in.
class MenuBarStepModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the onboarding window")
    Q_PROPERTY(bool trayAvailable READ trayAvailable NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString explanation READ explanation NOTIFY changed)
    // The explanation as a screen reader reads it: its words without the
    // markup that sets "ikke" in bold.
    Q_PROPERTY(QString spokenExplanation READ spokenExplanation NOTIFY changed)
    Q_PROPERTY(QString pinHint READ pinHint CONSTANT)

public:
    // Where the tray icon is: none without a tray; an empty rectangle when
    // the tray does not say.
    struct TrayPlace {
        QRect icon;
        QRect screen;
    };
    using TrayLocator = std::function<std::optional<TrayPlace>()>;

    explicit MenuBarStepModel(TrayLocator locator, QObject* parent = nullptr);

    // "oppe til høyre ↗" and its three siblings, from the icon's centre on
    // its screen; top right when the tray gives no place.
    static QString corner(const TrayPlace& place);
    static QString explanation(const std::optional<TrayPlace>& place);
    static QString title(bool trayAvailable);

    bool trayAvailable() const { return m_place.has_value(); }
    QString title() const { return title(trayAvailable()); }
    QString explanation() const { return explanation(m_place); }
    QString spokenExplanation() const;
    static QString pinHint();

    // Looks for the tray again (it may have appeared since).
    Q_INVOKABLE void shown();

Q_SIGNALS:
    void changed();

private:
    TrayLocator m_locator;
    std::optional<TrayPlace> m_place;
};

} // namespace orvane
