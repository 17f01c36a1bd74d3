#pragma once

#include "OrvaneClient/Templates/LibraryTemplate.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace orvane {

// Titled groups of template cards, one row per group. A card is a map with
// the keys the views read ("templateID", "name", "description", "icon",
// "symbol", "category", "isFavorite", and for the library "isInCollection",
// "acceptsAudio", "hint"). A new list of groups changes only the rows that
// differ, so a grid keeps its place when a reload brings the same groups.
class TemplateSectionsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the composition view models.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Section {
        QString title;
        QVariantList cards;

        friend bool operator==(const Section&, const Section&) = default;
    };
    enum Role { TitleRole = Qt::UserRole + 1, CardsRole };

    explicit TemplateSectionsModel(QObject* parent = nullptr);

    int count() const { return int(m_sections.size()); }
    const QList<Section>& sections() const { return m_sections; }
    void setSections(QList<Section> sections);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The card of one of the user's templates; an absent icon draws "doc.text".
    static QVariantMap userCard(const UserTemplate& t);
    static QVariantMap libraryCard(const LibraryTemplate& t);

Q_SIGNALS:
    void countChanged();

private:
    QList<Section> m_sections;
};

} // namespace orvane
