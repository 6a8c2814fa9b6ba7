#include "xml/bounded_parse.h"

#include "xml/start_tag_count.h"

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vpxml {
namespace {

// Never reach the network, never load external DTDs, never substitute
// entities. Text is not interned (no dictionary for the tree), so the
// parser's dictionary holds names only. Recovery keeps the handlers called
// after a well-formedness error, so the first one called after it ends the
// parse (see note_error); the document is refused all the same.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_RECOVER;

struct ParseState
{
    const char* data;
    std::size_t length;
    const DocumentBounds& bounds;
    ParseCounts counts;
    bool counted = false;
    bool refused = false;
    std::size_t warnings = 0;
};

ParseState& state_of(void* ctx)
{
    return *static_cast<ParseState*>(static_cast<xmlParserCtxt*>(ctx)->_private);
}

// Ends the parse from a handler: libxml2 checks for the stop after each one.
void refuse(void* ctx)
{
    state_of(ctx).refused = true;
    xmlStopParser(static_cast<xmlParserCtxt*>(ctx));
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

// libxml2 sends errors and fatal errors alike here. A fatal one (the text is
// not well-formed) refuses the document and marks the parse ended, which the
// parser's loops test; the input stays as it is, since the parser may still
// hold pointers into it (xmlStopParser here would free it under them). Where
// the parser sets a state of its own over the mark and reads on (its prolog
// and epilog, comments, processing instructions, attribute values), the next
// handler called stops it; within a start tag that is the tag's own handler,
// so the attribute count covers what libxml2 may read there after an error.
// Namespace errors leave the document taken, as before.
void note_error(void* ctx, const char*, ...)
{
    auto* ctxt = static_cast<xmlParserCtxt*>(ctx);
    if (ctxt->lastError.level != XML_ERR_FATAL)
        return;
    state_of(ctx).refused = true;
    ctxt->instate = XML_PARSER_EOF;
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

// The text in UTF-8 as libxml2 decodes it with `encoder`; false when it
// cannot be decoded at all.
bool decode(const xmlCharEncodingHandler& encoder, const char* data, std::size_t length, std::string& text)
{
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoder.name);
    if (handler == nullptr)
        return false;
    xmlBuffer* in = xmlBufferCreateSize(length);
    xmlBuffer* out = xmlBufferCreateSize(length * 2 + 1);
    if (in != nullptr && out != nullptr && xmlBufferAdd(in, BAD_CAST data, static_cast<int>(length)) == 0) {
        // Each call converts what fits; a sequence that cannot be decoded
        // ends it, as it ends libxml2's own reading of the text.
        while (xmlBufferLength(in) > 0 && xmlCharEncInFunc(handler, out, in) > 0) {
        }
        text.assign(reinterpret_cast<const char*>(xmlBufferContent(out)),
                    static_cast<std::size_t>(xmlBufferLength(out)));
    }
    xmlBufferFree(in);
    xmlBufferFree(out);
    xmlCharEncCloseFunc(handler);
    return !text.empty();
}

// Counts the attributes of the start tags before the parser reads the first
// (the document's encoding is known by now), over the text as it decodes it.
std::size_t count_attributes(xmlParserCtxt* ctxt, const ParseState& state)
{
    const xmlCharEncodingHandler* encoder =
        ctxt->input != nullptr && ctxt->input->buf != nullptr ? ctxt->input->buf->encoder : nullptr;
    if (encoder == nullptr)
        return most_attributes_in_a_tag(state.data, state.length);
    std::string text;
    if (!decode(*encoder, state.data, state.length, text))
        return SIZE_MAX;
    return most_attributes_in_a_tag(text.data(), text.size());
}

void on_start_document(void* ctx)
{
    ParseState& state = state_of(ctx);
    if (state.refused) {
        refuse(ctx);
        return;
    }
    state.counts.counted = count_attributes(static_cast<xmlParserCtxt*>(ctx), state);
    state.counted = true;
    if (state.counts.counted > state.bounds.attributes) {
        refuse(ctx);
        return;
    }
    // xml:id values are not indexed: libxml2's table of them stops growing
    // at a fixed size, as its dictionary does, and nothing here looks one up.
    static_cast<xmlParserCtxt*>(ctx)->loadsubset |= XML_SKIP_IDS;
    xmlSAX2StartDocument(ctx);
}

// Every document type declaration is refused: the documents have none, and
// the declarations in one cost each element and name far more than their
// size.
void on_internal_subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*)
{
    refuse(ctx);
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
    if (!state.counted || on_tag > state.bounds.attributes || in_scope > state.bounds.namespaces) {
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

void on_comment(void* ctx, const xmlChar* value)
{
    if (state_of(ctx).refused) {
        refuse(ctx);
        return;
    }
    xmlSAX2Comment(ctx, value);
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
    ParseState state{data, length, bounds, {}};
    ctxt->_private = &state;
    // The handlers belong to this context; errors are not reported, the first
    // warnings keep libxml2's default report.
    xmlSAXHandler* sax = ctxt->sax;
    sax->error = note_error;
    sax->fatalError = note_error;
    sax->serror = nullptr;
    sax->warning = note_warning;
    sax->startDocument = on_start_document;
    sax->internalSubset = on_internal_subset;
    sax->startElementNs = on_start_element;
    sax->processingInstruction = on_processing_instruction;
    sax->comment = on_comment;
    const ThreadErrorHandlerCleared cleared;
    DocumentPtr doc(
        xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(length), nullptr, nullptr, kParseOptions));
    if (counts != nullptr) {
        *counts = state.counts;
        counts->names = static_cast<std::size_t>(xmlDictSize(ctxt->dict));
    }
    // A stopped parse may leave a partial document marked well-formed.
    if (state.refused || !ctxt->wellFormed)
        doc.reset();
    return doc;
}

} // namespace vpxml
