#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace orvane {

class UserDefaults;

// Whether the sidebar shows how many notes each row holds; on unless the
// user turned it off ("orvane.sidebar.showCounts").
class SidebarCountSettings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    Q_PROPERTY(bool showCounts READ showCounts WRITE setShowCounts NOTIFY showCountsChanged)

public:
    static const QString showCountsKey;

    explicit SidebarCountSettings(UserDefaults& defaults, QObject* parent = nullptr);

    bool showCounts() const;
    // Written only when the value changes.
    void setShowCounts(bool value);

Q_SIGNALS:
    void showCountsChanged();

private:
    UserDefaults& m_defaults;
};

} // namespace orvane
