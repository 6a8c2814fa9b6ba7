/*
 * Implements Path, whose text every constructor and assign keep normalised to one separator, along
 * with static helpers that work on plain path texts. normalize_slashes is where mixed separators
 * become the path's own. append, use_back_slash and use_forward_slash all go through assign, so
 * the text stays normalised; clean works on the already-normalised text and stores it directly.
 * Comparisons first convert both sides to "/" text, so a forward path and a back-slash path with
 * the same names compare equal. operator- and parent_path rebuild paths from name lists with
 * joined.
 */
#include "tulvar/path.h"

#include <stdexcept>

#include "tulvar/text.h"

namespace tulvar {

namespace {

// The order matches the SlashType values: Back (0) picks the back slash and Forward (1) picks "/".
const char kSeparators[] = {'\\', '/'}; // indexed by SlashType

char separator_of(Path::SlashType slash_type)
{
    // Relies on slash_type being Back or Forward, the only two indexes of the table.
    return kSeparators[static_cast<int>(slash_type)];
}

bool is_separator(char c)
{
    return c == '/' || c == '\\';
}

// Stops a std::string from being built from a null pointer by throwing first.
const char* checked(const char* text)
{
    if (text == nullptr) {
        throw std::logic_error("null path text");
    }
    return text;
}

// Replaces every occurrence of `pair` by `with`, searching again from the same
// position after each replacement.
void collapse_pairs(std::string& text, const char* pair, char with)
{
    // Searching again from the same position lets a run of mixed separators collapse to one: with
    // "/" as the replacement, "a" then "/", two back slashes and "b" goes to "a", "/", one back
    // slash, "b", and then to "a/b".
    std::size_t position = text.find(pair);
    while (position != std::string::npos) {
        text.replace(position, 2, 1, with);
        position = text.find(pair, position);
    }
}

// Pairs are collapsed before single separators are swapped; swapping first would turn a "/" plus
// back slash pair into "//", which is then never collapsed. Runs of the same separator, such as
// "//", are kept.
std::string normalize_slashes(std::string text, Path::SlashType slash_type)
{
    const char separator = separator_of(slash_type);
    const char opposite = separator == '/' ? '\\' : '/';
    collapse_pairs(text, "/\\", separator);
    collapse_pairs(text, "\\/", separator);
    for (auto& c : text) {
        if (c == opposite) {
            c = separator;
        }
    }
    return text;
}

std::size_t last_separator(const std::string& text)
{
    return text.find_last_of("/\\");
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::string without_extension(const std::string& text)
{
    // With no "." the substr length is npos and the whole text is returned. The last "." may sit
    // in a directory name: "d.x/file" gives "d".
    return text.substr(0, text.rfind('.'));
}

// The parts of a path text with "/" separators, empty parts dropped.
std::vector<std::string> names(const Path& path)
{
    return split<std::vector<std::string>>(Path::str(path.text(), Path::SlashType::Forward), "/", false,
                                           true);
}

// A forward path of the parts, one separator between each.
Path joined(const std::vector<std::string>& parts)
{
    // A default Path is empty and forward. If the first part is empty, append puts a lone
    // separator, so {"", "a"} gives "/a" while {"a", "b"} gives the relative "a/b".
    Path path;
    for (const auto& part : parts) {
        path.append(part);
    }
    return path;
}

// Removes the ".." segments that follow a name. Segments are `separator`
// ".." followed by a separator or the end of the text.
void remove_dot_dot_segments(std::string& text, char separator)
{
    const std::string dot_dot = std::string(1, separator) + "..";
    std::size_t from = 0;
    // from only moves past a ".." that stays. After an erase the search starts from the same place
    // again, so a ".." exposed by the erase is handled too: "/a/b/../../c" becomes "/a/../c" and
    // then "/c".
    while (true) {
        const std::size_t position = text.find(dot_dot, from);
        if (position == std::string::npos) {
            return;
        }
        const std::size_t end = position + dot_dot.size();
        if (end < text.size() && text[end] != separator) {
            from = end; // a name that merely begins with "..", such as "..b"
            continue;
        }
        // Example "/a/b/../c": position is 4, end is 7 and through_separator is 8; previous is 2,
        // so erasing from 2 to 7 leaves "/a/c".
        const std::size_t through_separator = end < text.size() ? end + 1 : end;
        if (position == 0) {
            // Above the root there is nothing to cancel: drop the "..".
            text.erase(1, through_separator - 1);
            continue;
        }
        const std::size_t previous = text.rfind(separator, position - 1);
        const std::size_t name_start = previous == std::string::npos ? 0 : previous + 1;
        if (text.compare(name_start, position - name_start, "..") == 0) {
            from = end; // ".." after ".." in a relative path stays
            continue;
        }
        if (previous == std::string::npos) {
            // The first name of a relative path: remove it with the ".." and its separator.
            text.erase(0, through_separator);
        } else {
            text.erase(previous, end - previous);
        }
    }
}

} // namespace

// Empty text, "/" separator, case-sensitive.
Path::Path() : slash_type_(SlashType::Forward), case_sensitive_(true) {}

Path::Path(const char* text) : Path(std::string(checked(text))) {}

Path::Path(const std::string& text) : Path(text, SlashType::Forward) {}

Path::Path(const std::string& text, SlashType slash_type)
    : slash_type_(slash_type), text_(normalize_slashes(text, slash_type)), case_sensitive_(true)
{
}

// The part is appended using the separator of base's slash type.
Path::Path(const Path& base, std::string part) : Path(base)
{
    append(part);
}

Path& Path::operator=(const Path& other) = default;

// Keeps the current slash type; only the text is normalised again.
void Path::assign(const std::string& text)
{
    text_ = normalize_slashes(text, slash_type_);
}

void Path::assign(const char* text, std::size_t length)
{
    assign(std::string(checked(text), length));
}

void Path::use_back_slash()
{
    // Running the text through assign again flips every separator that is already in it.
    slash_type_ = SlashType::Back;
    assign(text_);
}

void Path::use_forward_slash()
{
    slash_type_ = SlashType::Forward;
    assign(text_);
}

char Path::separator() const
{
    return separator_of(slash_type_);
}

// Examples: "a" plus "b" gives "a/b"; "a/" plus "/b" gives "a/b"; "" plus "/b" gives "/b"; "a"
// plus "" gives "a/"; and "" plus "" gives "/". Only one leading separator of the part is skipped,
// and assign normalises any foreign separators in it.
void Path::append(const std::string& part)
{
    const char s = separator();
    std::string text = text_;
    if (!part.empty() && text.empty()) {
        text = part;
    } else {
        if (text.empty() || !is_separator(text.back())) {
            text += s;
        }
        text.append(part, !part.empty() && is_separator(part.front()) ? 1 : 0, std::string::npos);
    }
    assign(text);
}

void Path::clean()
{
    const char s = separator();
    // The text is kept normalised, so it needs no second pass here.
    std::string text = text_;
    const std::string dot = std::string(1, s) + "." + s;
    // A "." matches only when it has a separator on each side. Each search starts again from the
    // beginning, so "a/././b" becomes "a/b" after two passes.
    for (std::size_t position = text.find(dot); position != std::string::npos; position = text.find(dot)) {
        text.erase(position + 1, 2);
    }
    remove_dot_dot_segments(text, s);
    text_ = text;
}

void Path::make_absolute(const std::string& base)
{
    // An already absolute text, meaning one that starts with a separator, is left as it is and not
    // resolved.
    if (is_absolute()) {
        return;
    }
    // Path(base) is always a forward path, so the joined text is split and rebuilt with "/"
    // separators. An empty text simply becomes base.
    Path result(base);
    if (!text_.empty()) {
        result.append(text_);
        std::vector<std::string> stack;
        for (auto& part : result.parts()) {
            if (part == "..") {
                // The leading empty part of an absolute base is never popped, so ".." stops at the
                // root: base "/a" with "../../x" gives the parts "", "a", "..", "..", "x", and the
                // result is "/x".
                if (stack.size() >= 2) {
                    stack.pop_back();
                }
            } else if (part != ".") {
                stack.push_back(std::move(part));
            }
        }
        Path rebuilt = joined(stack);
        const char last = text_.back();
        // A text that ends in "." or in a separator, such as "b/" or "b/..", keeps a trailing
        // separator in the result.
        if (last == '.' || is_separator(last)) {
            rebuilt.append(std::string());
        }
        result = rebuilt;
    }
    assign(result.text_);
}

bool Path::is_absolute() const
{
    return is_absolute(text_);
}

// The case rule applied to both sides is this path's own. When the two flags differ, a == b and b
// == a can give different answers.
std::string Path::comparable(const Path& path) const
{
    std::string text = str(path.text_, SlashType::Forward);
    return case_sensitive_ ? text : to_lower(text);
}

bool Path::contains(const Path& other) const
{
    return starts_with(comparable(*this), comparable(other));
}

int Path::compare(const Path& other) const
{
    return sign(comparable(*this).compare(comparable(other)));
}

int Path::compare_without_extensions(const Path& other) const
{
    return sign(without_extension(comparable(*this)).compare(without_extension(comparable(other))));
}

// Both sides are lower-cased whatever their case flags.
int Path::case_insensitive_compare(const Path& other) const
{
    return sign(
        to_lower(str(text_, SlashType::Forward)).compare(to_lower(str(other.text_, SlashType::Forward))));
}

bool Path::operator==(const Path& other) const
{
    return comparable(*this) == comparable(other);
}

bool Path::operator!=(const Path& other) const
{
    return !(*this == other);
}

bool Path::operator<(const Path& other) const
{
    return compare(other) < 0;
}

std::vector<std::string> Path::parts() const
{
    return split<std::vector<std::string>>(str(text_, SlashType::Forward), "/", true, true);
}

Path Path::operator-(const Path& other) const
{
    // An empty other returns this path unchanged, keeping its slash type and case flag. In every
    // other case the result is a new forward, case-sensitive path.
    if (other.text_.empty()) {
        return *this;
    }
    // names drops empty parts, so a leading root separator plays no part in the matching.
    const auto mine = names(*this);
    const auto theirs = names(other);
    std::size_t common = 0;
    // Example "/a/x" minus "/a/b": the names are [a, x] and [a, b], so common is 1. One ".." is
    // added for "b", then "x" follows, which gives "../x". Equal paths give the empty text.
    while (common < mine.size() && common < theirs.size() && mine[common] == theirs[common]) {
        ++common;
    }
    Path result;
    for (std::size_t i = common; i < theirs.size(); ++i) {
        // A "." in the other path does not add a level, so it needs no "..".
        if (theirs[i] != ".") {
            result.append("..");
        }
    }
    for (std::size_t i = common; i < mine.size(); ++i) {
        result.append(mine[i]);
    }
    std::string text = result.text_;
    if (!text.empty() && is_separator(text.front())) {
        text.erase(0, 1);
    }
    return Path(text);
}

std::string Path::directory(const std::string& text)
{
    // A separator at index 0 gives the empty text: "/a" has directory "", while "a/b/c" has
    // directory "a/b".
    const std::size_t position = last_separator(text);
    return position == std::string::npos ? std::string() : text.substr(0, position);
}

std::string Path::directory(const std::string& text, SlashType slash_type)
{
    return str(directory(text), slash_type);
}

std::string Path::directory_name(const std::string& text)
{
    // "a/b/c" gives "b".
    return filename(directory(text));
}

std::string Path::filename(const std::string& text)
{
    const std::size_t position = last_separator(text);
    return position == std::string::npos ? text : text.substr(position + 1);
}

std::string Path::extension(const std::string& text)
{
    const std::size_t position = text.rfind('.');
    return position == std::string::npos ? std::string() : text.substr(position + 1);
}

std::string Path::filename_without_extension(const std::string& text)
{
    return without_extension(filename(text));
}

std::string Path::str(const std::string& text, SlashType slash_type)
{
    return normalize_slashes(text, slash_type);
}

bool Path::is_absolute(const std::string& text)
{
    // Only a leading separator counts, so a text such as "C:/x" is relative here.
    return !text.empty() && is_separator(text.front());
}

bool Path::compare(const std::string& left, const std::string& right)
{
    // Both texts become forward, case-sensitive paths, so only their separators are made equal:
    // "a", back slash, "b" equals "a/b".
    return Path(left) == Path(right);
}

std::string Path::parent_path(const std::string& text)
{
    auto parts = Path(text).parts();
    // The root "/" splits into two empty parts and is returned as it is.
    if (parts.size() == 2 && parts[0].empty() && parts[1].empty()) {
        return text;
    }
    // An empty text (or blanks only) has a single empty part: nothing is
    // above it, and the result is the empty text.
    if (!parts.empty() && parts.back().empty()) {
        // A trailing separator adds an empty part that is dropped first, so "/a/b/" gives "/a"
        // just as "/a/b" does.
        parts.pop_back();
    }
    if (!parts.empty()) {
        parts.pop_back();
    }
    return joined(parts).text_;
}

Path operator+(const Path& path, const std::string& part)
{
    return Path(path, part);
}

Path operator+(const Path& path, const char* part)
{
    // A null part throws std::logic_error through checked.
    return Path(path, std::string(checked(part)));
}

} // namespace tulvar
