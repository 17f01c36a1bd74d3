#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

// The finishing pill: the post-stop step read every half second, "Lagrer"
// until a step is read (so the first half second always reads "Lagrer").
class FinishingPillModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the floating panel")
    Q_PROPERTY(QString text READ text NOTIFY ticked)

public:
    static constexpr int tickMs = 500;

    explicit FinishingPillModel(std::function<std::optional<QString>()> message, QObject* parent = nullptr);

    QString text() const;
    void stopTimers() { m_tick.stop(); }
    Q_INVOKABLE void tick();

Q_SIGNALS:
    void ticked();

private:
    std::function<std::optional<QString>()> m_message;
    std::optional<QString> m_snapshot;
    QTimer m_tick;
};

} // namespace orvane
