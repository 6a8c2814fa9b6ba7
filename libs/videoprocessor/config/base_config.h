#pragma once
// Base of every configuration element: change mask, document load and save,
// optional schema validation and the value functions the elements use.

#include "xml/document.h"
#include "xml/schema.h"

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VpCfg {

/// Mask value meaning "every value of this element changed".
constexpr std::uint32_t kAllChanged = 0xFFFFFFFFu;

/// Result codes of the configuration documents' Load and Save functions. The
/// values are fixed: callers and stored logs know them. Save to a file or to
/// memory returns a byte count instead of Ok.
struct ResultCode
{
    enum : int
    {
        Ok = 0,
        /// Load from memory: the text is not well-formed, has no root element
        /// or Parse refused it; the stream Load of a few elements: no document.
        /// Save: nothing was written. SaveResources: no directory.
        Failed = -1,
        TextInvalid = -2,     ///< Load from memory: the loaded schema refused the text
        FileUnreadable = -3,  ///< Load from a file: not parsed, or Parse refused it
        FileInvalid = -4,     ///< Load from a file: the loaded schema refused it
        FileWithoutRoot = -5, ///< Load from a file: the document has no root element
        NoDirectory = -9,     ///< LoadResources: no directory, or its path does not fit
    };
};

class CBaseConfig
{
public:
    CBaseConfig() = default;
    // Copies carry the change mask but never the schema handles, which
    // belong to the element that set them.
    CBaseConfig(const CBaseConfig& other) : ChangeFlags(other.ChangeFlags) {}
    CBaseConfig& operator=(const CBaseConfig& other)
    {
        ChangeFlags = other.ChangeFlags;
        return *this;
    }
    virtual ~CBaseConfig() = default;

    /// Writes the element as the root of a document to a file (prefix
    /// "Config"). Returns the byte count, or -1 with any old file left whole.
    virtual int Save(const char* path) const;
    /// Writes the element as a document into a new array (released with
    /// delete[], not zero-terminated). Returns its length, 0 when nothing was
    /// produced, -1 for null arguments.
    virtual int Save(char** buffer, unsigned* length) const;
    virtual bool IsChanged() const { return ChangeFlags != 0; }
    virtual void ClearChangeFlag() { ChangeFlags = 0; }
    virtual void ClearChangeFlag2(unsigned bits) { ChangeFlags &= ~bits; }
    virtual int Parse(xmlNode* node) = 0;
    virtual int Write(xmlNode* node) const = 0;
    virtual const char* GetNodeName() const = 0;

    /// Parses text into this element: Ok, Failed or TextInvalid (ResultCode).
    int Load(const char* text, unsigned length);
    /// Load of text the service stored itself, parsed as such text always
    /// was (vpxml::parse_stored) rather than with the bounds on text from
    /// clients.
    int LoadStored(const char* text, unsigned length);
    /// Parses a file into this element: Ok, FileUnreadable, FileInvalid or
    /// FileWithoutRoot (ResultCode).
    int Load(const char* path);
    /// 1 when `text` now holds the element as a document; 0 and `text`
    /// unchanged when nothing was produced.
    int SerializeToString(std::string& text) const;
    /// SerializeToString for a text of at most `limit` bytes: 0, with `text`
    /// unchanged, also when the text would be longer. Lists stop writing
    /// their items as soon as it is known to be, so the cost stays in
    /// proportion to the limit, however far the whole text would pass it.
    int SerializeToString(std::string& text, std::size_t limit) const;

    int UpdateSchema(const char* path);
    void ClearSchema();
    int Validate(xmlDoc* document) const;

    static const char* GetElementValue(xmlNode* node);
    static const char* GetElementValue(xmlNode* node, const char* name);
    static unsigned GetNumberAttr(xmlNode* node);
    static long ahextoi(const char* text);
    /// vpxml::duration_ms as a signed count (counts beyond the signed range wrap).
    static long DurationtoMS(const char* text);
    static int MStoDuration(unsigned long ms, char* buffer, unsigned size);

    std::uint32_t ChangeFlags = 0;

protected:
    /// Merging the base part copies nothing; list items copy their number.
    CBaseConfig& operator+=(const CBaseConfig&) { return *this; }

private:
    /// The Load of a parsed document: Ok, Failed or TextInvalid.
    int LoadDocument(vpxml::DocumentPtr doc);

    vpxml::XmlSchema Schema;
};

/// The element "Load" of a class: reads into a temporary element with its
/// defaults and merges it into `element` only on success, so a failed load
/// changes nothing. Returns the CBaseConfig::Load code.
template <class Element, class... Source> int LoadAndMerge(Element& element, Source... source)
{
    Element loaded;
    const int code = static_cast<CBaseConfig&>(loaded).Load(source...);
    if (code == 0)
        element += loaded;
    return code;
}

} // namespace VpCfg
