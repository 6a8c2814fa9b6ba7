#include "xml/bounded_parse.h"

#include "xml/start_tag_count.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vpxml {
namespace {

// Never reach the network, never load external DTDs, never substitute
// entities. Text is not interned (no dictionary for the tree), so the
// parser's dictionary holds names only.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT;

struct ParseState
{
    const DocumentBounds& bounds;
    ParseCounts counts;
    // Whether the attributes are counted before the parse, and whether they
    // have been.
    bool count = true;
    bool counted = false;
    bool refused = false;
    // The context whose input was ended last (an entity's text may be
    // parsed in a context of its own).
    const xmlParserCtxt* ended = nullptr;
    std::size_t warnings = 0;
};

ParseState& state_of(void* ctx)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

// Ends the parse where it stands without freeing what the parser reads:
// the rest of the text becomes zero bytes, which every loop of libxml2 takes
// for the end of its input.
//
// libxml2's own stop (xmlStopParser) frees the input, which a function of the
// parser may still hold pointers into when an error is reported; and the
// state libxml2 keeps of the parse is no stop either, since it sets its own
// over it and reads on in places (its prolog and epilog, comments, processing
// instructions, the rest of an attribute value), its handlers then switched
// off, so nothing of ours would see what it reads.
void end_input(xmlParserCtxt* ctxt)
{
    ParseState& state = *static_cast<ParseState*>(ctxt->_private);
    ctxt->instate = XML_PARSER_EOF;
    if (state.ended == ctxt)
        return;
    state.ended = ctxt;
    // Only inputs read from a buffer of the parser's own are written to;
    // the others read an entity's text, which the parse of the document
    // reaches only from the buffer.
    for (int i = 0; i < ctxt->inputNr; ++i) {
        xmlParserInput* input = ctxt->inputTab[i];
        if (input != nullptr && input->buf != nullptr && input->cur != nullptr && input->end != nullptr &&
            input->cur < input->end)
            std::memset(const_cast<xmlChar*>(input->cur), 0,
                        static_cast<std::size_t>(input->end - input->cur));
    }
}

// Refuses the document from a handler and ends the parse; no handler of the
// tree is called after.
void refuse(void* ctx)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    state_of(ctx).refused = true;
    end_input(ctxt);
    ctxt->disableSAX = 1;
}

// True when the parse may go on with the handler libxml2 called; otherwise
// it has been stopped.
bool within_names(void* ctx)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    ParseState& state = state_of(ctx);
    if (state.refused || static_cast<std::size_t>(xmlDictSize(ctxt->dict)) > state.bounds.names) {
        refuse(ctx);
        return false;
    }
    return true;
}

// libxml2 sends errors and fatal errors here, and with the validity channel
// also what the tree builder reports (a text node longer than libxml2 builds
// one, memory it could not have), at the error level. A fatal error (the text
// is not well-formed) or any that leaves part of the text unread refuses the
// document and ends the parse. Namespace errors leave the document taken, as
// before.
void note_error(void* ctx, const char*, ...)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ctxt->lastError.level != XML_ERR_FATAL && ctxt->lastError.code != XML_ERR_NO_MEMORY &&
        ctxt->errNo != XML_ERR_NO_MEMORY && ctxt->disableSAX == 0)
        return;
    state_of(ctx).refused = true;
    end_input(ctxt);
}

// Passes the first warnings on to libxml2's default report.
void note_warning(void* ctx, const char* message, ...)
{
    if (++state_of(ctx).warnings > kWarningsReported)
        return;
    std::va_list args;
    va_start(args, message);
    std::va_list length_args;
    va_copy(length_args, args);
    const int length = std::vsnprintf(nullptr, 0, message, length_args);
    va_end(length_args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(&text[0], text.size() + 1, message, args);
    va_end(args);
    xmlParserWarning(ctx, "%s", text.c_str());
}

// Decodes the rest of the input into the parser's own buffer, as libxml2
// itself would when it next reads on: through the input's own decoder, in
// the state the text so far has left it (a byte order taken from a
// byte-order mark, a shift into a double-byte set, a run of base64), so the
// buffer then holds exactly the text the parse goes on to read. libxml2
// decodes all that is left at its first read past the XML declaration
// anyway; this only does it sooner. A sequence that cannot be decoded stays
// undecoded, as it would for libxml2, and the parse is refused after (see
// parse_within_bounds).
void decode_rest(xmlParserInput& input)
{
    xmlParserInputBuffer* buffer = input.buf;
    if (buffer == nullptr || buffer->encoder == nullptr || buffer->raw == nullptr ||
        buffer->readcallback == nullptr)
        return;
    const std::size_t cursor = static_cast<std::size_t>(input.cur - input.base);
    // Each call decodes what fits the room it makes, so a text that grows
    // more than twice takes more than one.
    while (xmlBufUse(buffer->raw) > 0 && xmlParserInputBufferGrow(buffer, 0) > 0) {
    }
    // The buffer may have moved: the input's pointers are set on it again,
    // as libxml2 sets them after it reads on.
    input.base = xmlBufContent(buffer->buffer);
    input.cur = input.base + cursor;
    input.end = xmlBufEnd(buffer->buffer);
}

// Counts the attributes of the start tags before the parser reads the first,
// over the text it has still to read. By now the parser has read the XML
// declaration and taken the encoding it names, which holds for the rest of
// the text. The bytes before the end of the declaration may be in another
// encoding altogether (ASCII before an encoding="UTF-16LE", say), so the
// count reads only what lies past the input's cursor, once decode_rest has
// made that the whole of the rest.
std::size_t count_attributes(xmlParserCtxt* ctxt)
{
    xmlParserInput* input = ctxt->input;
    if (input == nullptr || input->base == nullptr || input->cur == nullptr || input->end == nullptr ||
        input->cur > input->end)
        return SIZE_MAX;
    decode_rest(*input);
    return most_attributes_in_a_tag(reinterpret_cast<const char*>(input->cur),
                                    static_cast<std::size_t>(input->end - input->cur));
}

void on_start_document(void* ctx)
{
    ParseState& state = state_of(ctx);
    if (state.count) {
        state.counts.counted = count_attributes(static_cast<xmlParserCtxt*>(ctx));
        state.counted = true;
    }
    if (state.counts.counted > state.bounds.attributes) {
        refuse(ctx);
        return;
    }
    // xml:id values are not indexed: libxml2's table of them stops growing
    // at a fixed size, as its dictionary does, and nothing here looks one up.
    // With this flag set libxml2 would load the external subset a document
    // type declaration names; parse_within_bounds takes its handler away.
    static_cast<xmlParserCtxt*>(ctx)->loadsubset |= XML_SKIP_IDS;
    xmlSAX2StartDocument(ctx);
}

// A document type declaration is refused unless the bounds take one: the
// documents have none, and the declarations in one cost each element and
// name far more than their size.
void on_internal_subset(void* ctx, const xmlChar* name, const xmlChar* public_id, const xmlChar* system_id)
{
    if (!state_of(ctx).bounds.document_type) {
        refuse(ctx);
        return;
    }
    xmlSAX2InternalSubset(ctx, name, public_id, system_id);
}

void on_start_element(void* ctx, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri,
                      int nb_namespaces, const xmlChar** namespaces, int nb_attributes, int nb_defaulted,
                      const xmlChar** attributes)
{
    ParseState& state = state_of(ctx);
    const auto on_tag = static_cast<std::size_t>(nb_namespaces) + static_cast<std::size_t>(nb_attributes);
    if (on_tag > state.counts.most_seen)
        state.counts.most_seen = on_tag;
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    // nsTab holds a prefix and a URI for each declaration in scope.
    const auto in_scope = static_cast<std::size_t>(ctxt->nsNr / 2);
    if ((state.count && !state.counted) || on_tag > state.bounds.attributes ||
        in_scope > state.bounds.namespaces) {
        refuse(ctx);
        return;
    }
    if (!within_names(ctx))
        return;
    xmlSAX2StartElementNs(ctx, localname, prefix, uri, nb_namespaces, namespaces, nb_attributes, nb_defaulted,
                          attributes);
}

void on_processing_instruction(void* ctx, const xmlChar* target, const xmlChar* data)
{
    if (within_names(ctx))
        xmlSAX2ProcessingInstruction(ctx, target, data);
}

// Clears the thread's structured error handler for one parse (libxml2 keeps
// it per thread), since one set there would take every error in place of the
// context's own handler and the parse would no longer stop at its first.
class ThreadErrorHandlerCleared
{
public:
    ThreadErrorHandlerCleared() : handler_(xmlStructuredError), context_(xmlStructuredErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
    }
    ~ThreadErrorHandlerCleared() { xmlSetStructuredErrorFunc(context_, handler_); }
    ThreadErrorHandlerCleared(const ThreadErrorHandlerCleared&) = delete;
    ThreadErrorHandlerCleared& operator=(const ThreadErrorHandlerCleared&) = delete;

private:
    xmlStructuredErrorFunc handler_;
    void* context_;
};

struct ContextDeleter
{
    void operator()(xmlParserCtxt* ctxt) const noexcept { xmlFreeParserCtxt(ctxt); }
};
using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextDeleter>;

} // namespace

DocumentPtr parse_within_bounds(const char* data, std::size_t length, const DocumentBounds& bounds,
                                ParseCounts* counts)
{
    init_library();
    if (data == nullptr || length == 0 || length > static_cast<std::size_t>(INT_MAX))
        return nullptr;
    ContextPtr ctxt(xmlNewParserCtxt());
    if (!ctxt)
        return nullptr;
    // Counting costs a pass over the text: it is left out where nothing
    // would read the count.
    ParseState state{bounds, {}};
    state.count = bounds.attributes != SIZE_MAX || counts != nullptr;
    ctxt->_private = &state;
    // The handlers belong to this context; errors are not reported, the first
    // warnings keep libxml2's default report.
    xmlSAXHandler* sax = ctxt->sax;
    sax->error = note_error;
    sax->fatalError = note_error;
    sax->serror = nullptr;
    ctxt->vctxt.error = note_error;
    ctxt->vctxt.userData = ctxt.get();
    sax->warning = note_warning;
    sax->startDocument = on_start_document;
    sax->internalSubset = on_internal_subset;
    // No external subset is loaded, whatever the flags above: libxml2 loads
    // one only through this handler. External entities are never loaded
    // either, as the options substitute none and nothing validates.
    sax->externalSubset = nullptr;
    sax->startElementNs = on_start_element;
    sax->processingInstruction = on_processing_instruction;
    const ThreadErrorHandlerCleared cleared;
    DocumentPtr doc(
        xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(length), nullptr, nullptr, kParseOptions));
    if (counts != nullptr) {
        *counts = state.counts;
        counts->names = static_cast<std::size_t>(xmlDictSize(ctxt->dict));
    }
    // A stopped parse may leave a partial document marked well-formed; where
    // libxml2 switched its handlers off or ran out of room for what it read,
    // the tree lacks part of the text, and where it could not decode the
    // text (reported on its generic channel, not to the context) it read
    // only what came before.
    const xmlParserInput* input = ctxt->input;
    const bool undecoded = input != nullptr && input->buf != nullptr && input->buf->error != 0;
    if (state.refused || !ctxt->wellFormed || ctxt->disableSAX != 0 || ctxt->errNo == XML_ERR_NO_MEMORY ||
        undecoded)
        doc.reset();
    return doc;
}

} // namespace vpxml
