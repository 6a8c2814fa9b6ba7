// File-path values and path-text helpers. Nothing here touches the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tulvar {

// A file path: a text kept normalised for its separator ("/" by default, or
// back slash), and a case-sensitivity flag (always true unless changed by
// copying from a path that has it false).
class Path
{
public:
    enum class SlashType : std::int32_t
    {
        Back = 0,    // separator back slash
        Forward = 1, // separator "/"
    };

    Path();
    Path(const Path& other) = default;
    // Throws std::logic_error for a null pointer.
    Path(const char* text);
    Path(const std::string& text);
    Path(const std::string& text, SlashType slash_type);
    // A copy of base with part appended.
    Path(const Path& base, std::string part);
    Path& operator=(const Path& other);

    // Replace the text, normalised to this path's separator.
    void assign(const std::string& text);
    void assign(const char* text, std::size_t length);
    void use_back_slash();
    void use_forward_slash();

    // Appends part with exactly one separator between (an empty part ensures a
    // trailing separator).
    void append(const std::string& part);
    // Removes "." and ".." segments. A ".." that has no name before it to
    // cancel stays when the name before it is "..", and is dropped after the
    // root ("/../x" gives "/x"); a ".." after the first name of a relative
    // path cancels that name ("a/../b" gives "b").
    void clean();
    // Makes a relative path absolute against base, resolving "." and "..";
    // the result uses "/" separators in the text of a forward path.
    void make_absolute(const std::string& base);

    const std::string& text() const { return text_; }
    SlashType slash_type() const { return slash_type_; }
    bool case_sensitive() const { return case_sensitive_; }

    bool is_absolute() const;
    // True when this path's text begins with the other's (a text prefix, not
    // a test on whole segments).
    bool contains(const Path& other) const;
    // -1, 0 or 1 from a byte-wise comparison of both texts with "/" separators.
    int compare(const Path& other) const;
    // As compare, each text first cut before its last ".".
    int compare_without_extensions(const Path& other) const;
    // As compare, ASCII letters compared without regard to case.
    int case_insensitive_compare(const Path& other) const;
    bool operator==(const Path& other) const;
    bool operator!=(const Path& other) const;
    bool operator<(const Path& other) const;
    // The text split at its separators, each part trimmed of white space; empty
    // parts are kept ("/a/b" gives "", "a", "b").
    std::vector<std::string> parts() const;
    // This path relative to the other ("/a/x" - "/a/b" gives "../x").
    Path operator-(const Path& other) const;

    // Text helpers; a separator is "/" or back slash.
    // The text before the last separator; empty when there is none.
    static std::string directory(const std::string& text);
    static std::string directory(const std::string& text, SlashType slash_type);
    // The last name of the directory part.
    static std::string directory_name(const std::string& text);
    // The text after the last separator; the whole text when there is none.
    static std::string filename(const std::string& text);
    // The text after the last "." wherever it stands; empty when there is none.
    static std::string extension(const std::string& text);
    // The file name cut before its last ".".
    static std::string filename_without_extension(const std::string& text);
    // The text normalised to the given separator.
    static std::string str(const std::string& text, SlashType slash_type);
    static bool is_absolute(const std::string& text);
    static bool compare(const std::string& left, const std::string& right);
    // The path one level up, with "/" separators ("/a/b" gives "/a", "/a"
    // gives "/", "a" and the empty text give the empty text).
    static std::string parent_path(const std::string& text);

private:
    char separator() const;
    // The text with "/" separators, lower-cased when this path is not case-sensitive.
    std::string comparable(const Path& path) const;

    SlashType slash_type_;
    std::string text_;
    bool case_sensitive_;
};

// A copy of the path with part appended. A null part throws std::logic_error.
Path operator+(const Path& path, const std::string& part);
Path operator+(const Path& path, const char* part);

} // namespace tulvar
