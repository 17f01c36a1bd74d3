/*
 * Parses Markdown with cmark-gfm, edits the syntax tree, renders it and then patches the HTML for
 * a rich-text engine. The tree step unwraps images and links that may not be opened, and gives
 * citation links the scheme that citationIndex() reads back. The string step replaces task-list
 * inputs and table tags, then wraps the body in a page whose style sheet is built from the theme.
 */
#include "Markdown/NoteMarkdownHtml.h"

#include "OrvaneClient/Notes/NoteCitationDisplay.h"

#include <QRegularExpression>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

// Moves a node's children in front of it and drops the node, so its text
// stays in the document without the link or image around it.
void unwrap(cmark_node* node)
{
    // Inserting a child elsewhere unlinks it from the node, so the next child becomes the first
    // and the loop ends once none is left.
    while (cmark_node* child = cmark_node_first_child(node))
        cmark_node_insert_before(node, child);
    cmark_node_free(node);
}

QString urlOf(cmark_node* node)
{
    const char* url = cmark_node_get_url(node);
    return url ? QString::fromUtf8(url) : QString();
}

// Nodes are gathered during the walk and changed after it, because freeing a node that the
// iterator still points at would leave it on dead memory.
void rewriteLinks(cmark_node* document)
{
    std::vector<cmark_node*> links;
    std::vector<cmark_node*> images;
    cmark_iter* iter = cmark_iter_new(document);
    for (cmark_event_type event = cmark_iter_next(iter); event != CMARK_EVENT_DONE; event = cmark_iter_next(iter)) {
        // Links and images are reported on entering and on leaving. Taking only the first keeps a
        // node from being listed, and then freed, twice.
        if (event != CMARK_EVENT_ENTER)
            continue;
        cmark_node* node = cmark_iter_get_node(iter);
        if (cmark_node_get_type(node) == CMARK_NODE_LINK)
            links.push_back(node);
        else if (cmark_node_get_type(node) == CMARK_NODE_IMAGE)
            images.push_back(node);
    }
    cmark_iter_free(iter);

    // A link inside an image's alternative text is moved out rather than freed, so the pointers in
    // links stay valid for the next loop.
    for (cmark_node* image : images)
        unwrap(image);
    for (cmark_node* link : links) {
        const QString url = urlOf(link);
        // Citations are tested before the scheme check, which would not accept their internal
        // scheme. Index 3 becomes "orvane-cite:3".
        if (const std::optional<qint64> index = NoteCitationDisplay::spanIndex(url)) {
            const QByteArray cite = (NoteMarkdownHtml::citationScheme + u':' + QString::number(*index)).toUtf8();
            cmark_node_set_url(link, cite.constData());
        } else if (!NoteMarkdownHtml::isOpenable(QUrl(url))) {
            unwrap(link);
        }
    }
}

// The rich-text engine sizes a heading only relative to the body, through
// the size keywords (an absolute size loses to the heading's own step): the
// keyword whose step comes nearest to the wanted size.
QString headingSize(int pixels, int body)
{
    struct Step {
        const char* keyword;
        double scale;
    };
    static constexpr std::array steps{Step{"medium", 1.0}, Step{"large", 1.2}, Step{"x-large", 1.5}, Step{"xx-large", 2.0}};
    // The body size must not be zero; css() checks that. For 20 pixels over a body of 14 the
    // wanted scale is about 1.43, which lies nearer to 1.5 than to 1.2, so the result is
    // "x-large". On an exact tie the earlier, smaller step stays.
    const double wanted = double(pixels) / body;
    const Step* nearest = &steps.front();
    for (const Step& step : steps)
        if (std::abs(step.scale - wanted) < std::abs(nearest->scale - wanted))
            nearest = &step;
    return QString::fromLatin1(nearest->keyword);
}

QString css(const NoteMarkdownHtml::Theme& theme)
{
    const QString link = theme.quietLinks ? theme.text.name() : theme.link.name();
    QString headings;
    // With three sizes, levels 1 and 2 take the first two and levels 3 to 6 share the last.
    // Without sizes or a body size no heading rule is written, which also keeps at() in range.
    for (int level = 1; level <= 6 && !theme.headingSizes.isEmpty() && theme.bodySize > 0; ++level)
        headings += u" h%1 { font-size: %2; font-weight: 600; }"_s.arg(level).arg(headingSize(
            theme.headingSizes.at(std::min<qsizetype>(level, theme.headingSizes.size()) - 1), theme.bodySize));
    return u"a { color: %1; text-decoration: underline; }"
           u" code { background-color: %2; }"
           u" pre { background-color: %2; }"
           u" blockquote { color: %3; }"_s.arg(link, theme.codeBackground.name(), theme.secondary.name()) + headings;
}

} // namespace

bool NoteMarkdownHtml::isOpenable(const QUrl& url)
{
    // A relative link has an empty scheme and is therefore refused.
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s);
}

std::optional<qint64> NoteMarkdownHtml::citationIndex(const QString& link)
{
    // "orvane-cite:12" gives 12, while "orvane-cite:-1", "orvane-cite:x" and a bare "orvane-cite:"
    // give none.
    const QString prefix = citationScheme + u':';
    if (!link.startsWith(prefix))
        return std::nullopt;
    bool ok = false;
    const qint64 index = link.mid(prefix.size()).toLongLong(&ok);
    if (!ok || index < 0)
        return std::nullopt;
    return index;
}

QString NoteMarkdownHtml::render(const QString& markdown, const Theme& theme)
{
    // The extensions must be registered before they can be found by name; repeated calls do no
    // harm.
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser* parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char* name : {"table", "tasklist", "strikethrough"}) {
        if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    const QByteArray source = markdown.toUtf8();
    cmark_parser_feed(parser, source.constData(), static_cast<size_t>(source.size()));
    // The finished tree belongs to the caller, so it is freed apart from the parser. The parser
    // has to outlive the rendering, since the extension list passed there is its own.
    cmark_node* document = cmark_parser_finish(parser);
    rewriteLinks(document);
    // Without CMARK_OPT_UNSAFE raw HTML is left out and dangerous addresses
    // are emptied by the renderer itself as a second line of defence.
    char* rendered = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    QString body = QString::fromUtf8(rendered);
    std::free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);

    // The rich-text engine draws no form controls: task-list boxes become
    // ballot-box characters.
    static const QRegularExpression checked(uR"(<input type="checkbox" checked="" disabled="" ?/>)"_s);
    static const QRegularExpression unchecked(uR"(<input type="checkbox" disabled="" ?/>)"_s);
    // Text typed in the note cannot match these tags: raw HTML is left out and angle brackets in
    // text are escaped, so only tags written by the renderer are replaced.
    body.replace(checked, u"\u2611"_s);
    body.replace(unchecked, u"\u2610"_s);
    body.replace(u"<table>"_s, u"<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-color: %1; "
                               u"border-style: solid; border-collapse: collapse;\">"_s.arg(theme.border.name()));
    // A single arg() call with all three strings substitutes in one pass, so a "%2" in the note's
    // own text stays as typed.
    return u"<html><head><style>%1</style></head><body style=\"color: %2;\">%3</body></html>"_s.arg(css(theme), theme.text.name(),
                                                                                                    body);
}

} // namespace orvane
