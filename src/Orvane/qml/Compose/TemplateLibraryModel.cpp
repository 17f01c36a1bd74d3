/*
 * Mirrors the store's library templates as sectioned cards and derives one load state for the
 * page. The store's signals drive the rebuild and the state change, so showing the page or
 * retrying only asks the store to load. Adding a template runs as a coroutine on guarded pointers,
 * because the model or the store may go away while the call is pending.
 */
#include "Compose/TemplateLibraryModel.h"

#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Templates/TemplateChooserSections.h"

namespace orvane {

TemplateLibraryModel::TemplateLibraryModel(TemplatesStore& store, QObject* parent)
    : QObject(parent),
      m_store(&store),
      m_sections(new TemplateSectionsModel(this))
{
    connect(&store, &TemplatesStore::libraryTemplatesChanged, this, &TemplateLibraryModel::rebuild);
    connect(&store, &TemplatesStore::libraryHasEverLoadedChanged, this, &TemplateLibraryModel::stateChanged);
    connect(&store, &TemplatesStore::libraryErrorMessageChanged, this, &TemplateLibraryModel::stateChanged);
    rebuild();
}

// Rows win over the rest: 3 rows with an error still give Content. With 0 rows an error gives
// Error even after an earlier load, and Loading is left for when there is neither an error nor a
// finished load.
TemplateLibraryModel::State TemplateLibraryModel::stateOf(const ListLoadState& load)
{
    if (load.rowCount > 0)
        return State::Content;
    if (load.errorMessage)
        return State::Error;
    if (load.hasEverLoaded)
        return State::Empty;
    return State::Loading;
}

TemplateLibraryModel::State TemplateLibraryModel::state() const
{
    return m_store ? stateOf(m_store->libraryLoadState()) : State::Loading;
}

QString TemplateLibraryModel::errorText() const
{
    return m_store ? m_store->libraryErrorMessage().value_or(QString()) : QString();
}

void TemplateLibraryModel::rebuild()
{
    if (!m_store)
        return;
    QList<TemplateSectionsModel::Section> sections;
    for (const auto& section : TemplateChooserSections::sections(m_store->libraryTemplates())) {
        QVariantList cards;
        for (const LibraryTemplate& t : section.templates)
            cards.append(TemplateSectionsModel::libraryCard(t));
        sections.append({section.title, cards});
    }
    m_sections->setSections(std::move(sections));
    // The state depends on the row count, so it is announced with the rows, after the sections are
    // in place.
    Q_EMIT stateChanged();
}

void TemplateLibraryModel::appear()
{
    if (m_store && !m_store->libraryHasEverLoaded())
        m_store->refreshLibrary();
}

void TemplateLibraryModel::retry()
{
    if (m_store)
        m_store->retryLibrary();
}

void TemplateLibraryModel::add(const QString& templateID)
{
    setAddingID(templateID);
    runAdd(QPointer(this), m_store, templateID);
}

QCoro::Task<void> TemplateLibraryModel::runAdd(QPointer<TemplateLibraryModel> self, QPointer<TemplatesStore> store,
                                               QString templateID)
{
    if (!store)
        co_return;
    std::exception_ptr failure;
    try {
        co_await store->addToCollection(templateID);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model may have been destroyed during the await, so none of its members may be touched
    // before this check.
    if (!self)
        co_return;
    if (failure)
        self->setAddError(ErrorPresentation::message(failure));
    self->setAddingID({});
}

void TemplateLibraryModel::setAddingID(const QString& id)
{
    if (id == m_addingID)
        return;
    m_addingID = id;
    Q_EMIT addingIDChanged();
}

void TemplateLibraryModel::setAddError(const QString& text)
{
    if (text == m_addError)
        return;
    m_addError = text;
    Q_EMIT addErrorChanged();
}

} // namespace orvane
