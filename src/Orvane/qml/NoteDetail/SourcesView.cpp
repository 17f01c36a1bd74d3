/*
 * Fills two list models, recordings and template fields, from the sources a note pane has loaded.
 * setPane() takes the audio address, file name and network from the pane and then follows its
 * changed signal; setSources() copies what the pane holds into the models. Each recording is
 * paired with a download object kept by its id. A card made before setAudioURL() has given a
 * network carries no download.
 */
#include "NoteDetail/SourcesView.h"

#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Stores/NotesStore.h"

namespace orvane {

// Absent texts reach the view as empty strings. The download goes out as a plain QObject pointer,
// null when the card has none.
const std::array<StoreListRole<RecordingSourceCard>, 10> RecordingSourceRoles::roles{{
    {"inputID", [](const RecordingSourceCard& c) { return QVariant(c.row.id); }},
    {"title", [](const RecordingSourceCard& c) { return QVariant(c.row.title); }},
    {"durationText", [](const RecordingSourceCard& c) { return QVariant(c.row.durationText.value_or(QString())); }},
    {"languageBadge", [](const RecordingSourceCard& c) { return QVariant(c.row.languageBadge.value_or(QString())); }},
    {"purgedNotice", [](const RecordingSourceCard& c) { return QVariant(c.row.purgedNotice.value_or(QString())); }},
    {"canDownload", [](const RecordingSourceCard& c) { return QVariant(c.row.canDownload); }},
    {"badgeSymbol", [](const RecordingSourceCard& c) { return QVariant(c.row.badge.symbol); }},
    {"badgeKind", [](const RecordingSourceCard& c) { return QVariant(int(c.row.badge.kind)); }},
    {"badgeLabel", [](const RecordingSourceCard& c) { return QVariant(c.row.badge.label); }},
    {"download", [](const RecordingSourceCard& c) { return QVariant::fromValue<QObject*>(c.download); }},
}};

const std::array<StoreListRole<SourcesPresentation::FieldRow>, 3> FieldSourceRoles::roles{{
    {"fieldKey", [](const SourcesPresentation::FieldRow& r) { return QVariant(r.key); }},
    {"label", [](const SourcesPresentation::FieldRow& r) { return QVariant(r.label); }},
    {"value", [](const SourcesPresentation::FieldRow& r) { return QVariant(r.value); }},
}};

SourcesView::SourcesView(QObject* parent) : QObject(parent) {}

void SourcesView::setPane(NoteDetailPane* pane)
{
    if (pane == m_pane)
        return;
    // Without this the view would go on following the previous pane as well.
    disconnect(m_paneConnection);
    m_pane = pane;
    if (pane) {
        NotesStore* store = pane->services().notesStore;
        setAudioURL([store](QString inputID) { return store->audioURL(std::move(inputID), true); }, pane->suggestedFilename(),
                    *pane->services().network);
        m_paneConnection = connect(pane, &NoteDetailPane::changed, this, &SourcesView::follow);
    }
    Q_EMIT paneChanged();
    follow();
}

void SourcesView::setAudioURL(AudioURL audioURL, QString suggestedFilename, QNetworkAccessManager& network)
{
    m_audioURL = std::move(audioURL);
    m_suggestedFilename = std::move(suggestedFilename);
    // Held without ownership, so the manager must outlive its use here.
    m_network = &network;
}

void SourcesView::follow()
{
    // With the pane cleared, the view keeps the sources it last showed.
    if (!m_pane)
        return;
    m_suggestedFilename = m_pane->suggestedFilename();
    const std::optional<SourcesPresentation::SessionSources>& sources = m_pane->references()->sources();
    if (sources) {
        setSources(*sources);
    } else if (m_loaded) {
        // The rows stay in the models; only loaded tells that they no longer count.
        m_loaded = false;
        Q_EMIT changed();
    }
}

void SourcesView::setSources(const SourcesPresentation::SessionSources& sources)
{
    QList<RecordingSourceCard> cards;
    // The same id gives the same download, so an unchanged row makes a card equal to its old one,
    // and the error kept by the download survives a refresh.
    for (const SourcesPresentation::RecordingRow& row : sources.recordings)
        cards.append({row, downloadFor(row.id)});
    m_recordings.replace(cards);
    m_fields.replace(sources.fields);
    m_loaded = true;
    Q_EMIT changed();
}

AudioDownload* SourcesView::downloadFor(const QString& inputID)
{
    if (AudioDownload* held = m_downloads.value(inputID))
        return held;
    // Nothing is stored in this case, so a later call can still make the download.
    if (!m_network)
        return nullptr;
    QPointer<SourcesView> self(this);
    // The address function is read when the download asks, not when it is made, so an older
    // download uses the function set last.
    auto* download = new AudioDownload(
        [self, inputID]() -> QCoro::Task<QUrl> {
            if (!self || !self->m_audioURL)
                throw std::runtime_error("the sources view is gone");
            return self->m_audioURL(inputID);
        },
        m_suggestedFilename, *m_network, this);
    m_downloads.insert(inputID, download);
    return download;
}

} // namespace orvane
