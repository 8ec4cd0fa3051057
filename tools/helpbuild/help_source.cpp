/*
 * Turns UTF-8 help source into the binary help file. build splits the source into topics, and
 * parse_header fills each topic's Options starting from the latest [*] defaults. render turns each
 * screen line and its markup into cells and hotspot spots, and compile_topic lays those into a
 * framed window image and encodes one screen record. Errors are collected into the caller's list
 * with their source line instead of stopping at the first one, and any error means no output.
 * compile_topic leaves each topic's spots in spots_by_topic_, which build reads afterwards to
 * check every target, so compiling must come before that check.
 */
#include "helpbuild/help_source.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/codepage437.h"
#include "runtime/help/help_file_format.h"
#include "runtime/help/help_streams.h"

namespace tvor {

namespace {

// compile_topic refuses more spots than this, so spots.size() + 1 still fits the header's one-byte
// hotspot code (254 + 1 = 255).
constexpr int MAX_HOTSPOTS = 254;  // the hotspot code is one byte: count + 1
// A target accepted without a topic of that name; targets are upper-cased before the comparison,
// so return and Return pass too.
constexpr const char* RETURN_NAME = "RETURN";

// Frame characters (code page 437): double lines, single-line separators.
constexpr uint8_t FRAME_TOP_LEFT = 0xC9, FRAME_TOP_RIGHT = 0xBB, FRAME_BOTTOM_LEFT = 0xC8,
                  FRAME_BOTTOM_RIGHT = 0xBC, FRAME_HORIZONTAL = 0xCD, FRAME_VERTICAL = 0xBA,
                  SEPARATOR_LEFT = 0xC7, SEPARATOR_RIGHT = 0xB6, SEPARATOR_LINE = 0xC4;

// Settings of one topic header. Each topic starts from a copy of the current [*] defaults, so keys
// it omits keep those values, and a key given twice on one line takes its last value.
struct Options {
  std::string title;
  int width = 0;  // 0: fitted to the text
  int height = 0;
  // 1-based screen row and column, checked by parse_header to 1-25 and 1-80; compile_topic then
  // checks that the whole window stays on the 25x80 screen.
  int top = 0;  // fixed placement when not 0
  int left = 0;
  uint8_t text = 0x30;
  uint8_t frame = 0x3F;
  uint8_t bold = 0x3F;
  uint8_t hotspot = 0x31;
  // Either a literal attribute, which parse_selected accepts only with HELP_SELECT_LITERAL set, or
  // an OR of HELP_FLAG_SWAP, HELP_FLAG_BRIGHT and HELP_FLAG_BLINK.
  uint8_t selected = 0x1F;
  // Target topic for a screen with no hotspots; compile_topic rejects a topic that has both.
  std::string link;
};

// Keeps the source line number so that render's errors name the right line.
struct SourceLine {
  int number;
  std::string text;
};

// line is the header's line number, used for errors about the whole topic.
struct SourceTopic {
  std::string name;
  int line = 0;
  Options options;
  std::vector<SourceLine> lines;
};

struct Cell {
  uint8_t character;
  uint8_t attribute;
};

// source_line lets build report an unknown target at the hotspot's own line, after all topics are
// compiled.
struct Spot {
  int line;    // 0-based line of the topic's text
  int column;  // 0-based cell of that line
  int length;
  std::string target;
  int source_line;
};

// A separator line has no cells; compile_topic draws it across the full window width instead.
struct RenderedLine {
  bool separator = false;
  std::vector<Cell> cells;
};

class Builder {
 public:
  // Messages go straight into the caller's vector, which must outlive the Builder.
  explicit Builder(std::vector<std::string>& errors) : errors_(errors) {}

  // main strips the leading "line " (five characters) when it prints these, so every message must
  // keep this prefix.
  void error(int line, const std::string& text) {
    errors_.push_back("line " + std::to_string(line) + ": " + text);
  }

  // Exactly two hex digits in either case, high digit first: "3f" gives 0x3F. out is written only
  // on success, so a failed parse leaves the previous value, such as a default colour, in place.
  static bool parse_hex(std::string_view v, uint8_t& out) {
    if (v.size() != 2) return false;
    unsigned value = 0;
    for (char c : v) {
      value <<= 4;
      if (c >= '0' && c <= '9')
        value |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f')
        value |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        value |= static_cast<unsigned>(c - 'A' + 10);
      else
        return false;
    }
    out = static_cast<uint8_t>(value);
    return true;
  }

  static bool parse_pair(std::string_view v, char separator, int& a, int& b) {
    size_t at = v.find(separator);
    if (at == std::string_view::npos) return false;
    std::string x(v.substr(0, at)), y(v.substr(at + 1));
    // One to three decimal digits each, so stoi can neither throw nor overflow and values stay at
    // most 999; signs, blanks and empty parts fail. Example: "60x12" with separator 'x' gives 60
    // and 12.
    if (x.empty() || y.empty() || x.size() > 3 || y.size() > 3) return false;
    if (x.find_first_not_of("0123456789") != std::string::npos ||
        y.find_first_not_of("0123456789") != std::string::npos)
      return false;
    a = std::stoi(x);
    b = std::stoi(y);
    return true;
  }

  bool parse_selected(int line, std::string_view v, uint8_t& out) {
    uint8_t literal = 0;
    if (parse_hex(v, literal)) {
      // A two-digit value is taken as a literal attribute and must carry the HELP_SELECT_LITERAL
      // bit; the words swap, bright and blink are longer than two characters and never parse as
      // hex.
      if (!(literal & HELP_SELECT_LITERAL)) {
        error(line,
              "selected=" + std::string(v) +
                  " needs an odd foreground colour; use swap, bright or blink to derive the look");
        return false;
      }
      out = literal;
      return true;
    }
    uint8_t bits = 0;
    size_t start = 0;
    // Splits at '+': the condition start <= size lets the last word, which ends at the string's
    // end, be checked, after which start passes size. An empty value or a doubled or trailing '+'
    // yields an empty word and the error below. Example: "swap+blink" gives HELP_FLAG_SWAP |
    // HELP_FLAG_BLINK.
    while (start <= v.size()) {
      size_t end = v.find('+', start);
      if (end == std::string_view::npos) end = v.size();
      std::string_view word = v.substr(start, end - start);
      if (word == "swap")
        bits |= HELP_FLAG_SWAP;
      else if (word == "bright")
        bits |= HELP_FLAG_BRIGHT;
      else if (word == "blink")
        bits |= HELP_FLAG_BLINK;
      else {
        error(line, "selected= takes an attribute or swap, bright, blink: " + std::string(word));
        return false;
      }
      start = end + 1;
    }
    out = bits;
    return true;
  }

  // [NAME] key=value ...
  bool parse_header(int line, std::string_view text, std::string& name, Options& options) {
    // build calls this only for lines starting with '[', so the name runs from the second
    // character to the first ']'. A missing '=' or an unterminated quote ends the parse at once. A
    // bad value only clears good and scanning goes on, so one line can report several errors.
    size_t close = text.find(']');
    if (close == std::string_view::npos) {
      error(line, "a topic header needs a closing ]");
      return false;
    }
    name = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    bool good = true;
    size_t p = 0;
    while (p < rest.size()) {
      if (rest[p] == ' ') {
        ++p;
        continue;
      }
      size_t eq = rest.find('=', p);
      if (eq == std::string_view::npos) {
        error(line, "expected key=value in the header: " + std::string(rest.substr(p)));
        return false;
      }
      std::string key(rest.substr(p, eq - p));
      std::string value;
      p = eq + 1;
      // A quoted value runs to the next quote and may hold blanks; nothing escapes a quote inside
      // it.
      if (p < rest.size() && rest[p] == '"') {
        size_t end = rest.find('"', p + 1);
        if (end == std::string_view::npos) {
          error(line, "unterminated quoted value for " + key);
          return false;
        }
        value = std::string(rest.substr(p + 1, end - p - 1));
        p = end + 1;
      } else {
        // An unquoted value ends at the next blank or at the end of the line.
        size_t end = rest.find(' ', p);
        if (end == std::string_view::npos) end = rest.size();
        value = std::string(rest.substr(p, end - p));
        p = end;
      }
      if (key == "title") {
        options.title = value;
      } else if (key == "size") {
        if (!parse_pair(value, 'x', options.width, options.height)) {
          error(line, "size= wants WIDTHxHEIGHT: " + value);
          good = false;
        }
      } else if (key == "at") {
        // Rejected when either part is out of range, e.g. at=0,5 or at=26,1.
        if (!parse_pair(value, ',', options.top, options.left) || options.top < 1 ||
            options.top > 25 || options.left < 1 || options.left > 80) {
          error(line, "at= wants ROW,COLUMN on the screen: " + value);
          good = false;
        }
      } else if (key == "text" || key == "frame" || key == "bold" || key == "hotspot") {
        // Points at the one colour field the key names, so a single parse_hex call serves all four
        // keys.
        uint8_t* slot = key == "text"    ? &options.text
                        : key == "frame" ? &options.frame
                        : key == "bold"  ? &options.bold
                                         : &options.hotspot;
        if (!parse_hex(value, *slot)) {
          error(line, key + "= wants two hex digits: " + value);
          good = false;
        }
      } else if (key == "selected") {
        // parse_selected runs before the && so its message is recorded even when good is already
        // false.
        good = parse_selected(line, value, options.selected) && good;
      } else if (key == "link") {
        options.link = value;
      } else {
        error(line, "unknown header key " + key);
        good = false;
      }
    }
    return good;
  }

  // Code page 437 characters of a UTF-8 text, or false with an error.
  bool decode(int line, std::string_view text, std::vector<uint32_t>& out) {
    // Decodes UTF-8 by hand. The lead byte's high bits give how many continuation bytes follow,
    // and each of those must match 10xxxxxx and adds six bits. Example: C3 A9 gives (0x03 << 6) |
    // 0x29 = U+00E9. Every sequence error reports the same message and stops the decode.
    out.clear();
    for (size_t i = 0; i < text.size();) {
      unsigned char b = static_cast<unsigned char>(text[i]);
      uint32_t cp = 0;
      int extra = 0;
      if (b < 0x80) {
        cp = b;
      } else if ((b & 0xE0) == 0xC0) {
        cp = b & 0x1F;
        extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        cp = b & 0x0F;
        extra = 2;
      } else if ((b & 0xF8) == 0xF0) {
        cp = b & 0x07;
        extra = 3;
      } else {
        error(line, "the text is not UTF-8");
        return false;
      }
      // The last continuation byte is at i + extra, so that index must lie inside the text.
      if (i + static_cast<size_t>(extra) >= text.size() && extra > 0) {
        error(line, "the text is not UTF-8");
        return false;
      }
      for (int k = 1; k <= extra; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
          error(line, "the text is not UTF-8");
          return false;
        }
        cp = (cp << 6) | (c & 0x3F);
      }
      i += 1 + static_cast<size_t>(extra);
      out.push_back(cp);
    }
    return true;
  }

  bool to_cell(int line, uint32_t cp, uint8_t attribute, std::vector<Cell>& cells) {
    // Printable ASCII 0x20 to 0x7E is stored as it is. Everything else, controls and 0x7F
    // included, goes through unicode_to_cp437, whose negative result means the screen has no glyph
    // for it.
    int c = cp < 0x7F && cp >= 0x20 ? static_cast<int>(cp) : unicode_to_cp437(cp);
    if (c < 0) {
      error(line, "a character the screen cannot show (U+" + hex4(cp) + ")");
      return false;
    }
    cells.push_back({static_cast<uint8_t>(c), attribute});
    return true;
  }

  // Four upper-case hex digits taken from the low 16 bits, e.g. 0xE9 gives 00E9.
  static std::string hex4(uint32_t cp) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int shift = 12; shift >= 0; shift -= 4) s += digits[(cp >> shift) & 0xF];
    return s;
  }

  // One screen line with its markup into cells and hotspots.
  bool render(const SourceLine& source, const Options& options, int index, RenderedLine& out,
              std::vector<Spot>& spots) {
    // Resets out so that a reused RenderedLine carries no cells or separator flag from an earlier
    // line.
    out = RenderedLine{};
    // Only a line that is exactly three dashes is a separator; with blanks around it, it is shown
    // as text.
    if (source.text == "---") {
      out.separator = true;
      return true;
    }
    std::vector<uint32_t> cps;
    if (!decode(source.number, source.text, cps)) return false;
    // The current attribute starts as the text colour on every line and carries across markup
    // until a tag changes it.
    uint8_t attribute = options.text;
    const int line = source.number;
    for (size_t i = 0; i < cps.size(); ++i) {
      uint32_t c = cps[i];
      if (c == '\\') {
        if (i + 1 == cps.size()) {
          error(line, "a \\ at the end of the line");
          return false;
        }
        // Only markup characters are escaped: a lone backslash before any
        // other character is a slip (a folder name) that would vanish.
        const uint32_t next = cps[i + 1];
        // These seven are the characters the markup gives meaning to; the escaped one is stored
        // with the current attribute.
        if (next != '\\' && next != '<' && next != '>' && next != '{' && next != '}' &&
            next != '#' && next != '|') {
          error(line, "a \\ before a character that needs none (write \\\\ for a backslash)");
          return false;
        }
        if (!to_cell(line, cps[++i], attribute, out.cells)) return false;
      } else if (c == '<') {
        // Reads at most eight characters of tag; a longer tag stops before its '>' and is reported
        // as a < without its >.
        size_t end = i + 1;
        std::string tag;
        while (end < cps.size() && cps[end] != '>' && tag.size() < 8)
          tag += static_cast<char>(cps[end++]);
        if (end >= cps.size() || cps[end] != '>') {
          error(line, "a < without its > (write \\< for the character)");
          return false;
        }
        uint8_t explicit_attribute = 0;
        // <b> switches to bold, </b> or </> switches back to the text colour, and <XX> switches to
        // the literal attribute XX. Nothing nests: each tag just replaces the current attribute.
        if (tag == "b")
          attribute = options.bold;
        else if (tag == "/b" || tag == "/")
          attribute = options.text;
        else if (parse_hex(tag, explicit_attribute))
          attribute = explicit_attribute;
        else {
          error(line, "unknown markup <" + tag + "> (write \\< for the character)");
          return false;
        }
        // Skips the tag so that the loop continues after its '>'.
        i = end;
      } else if (c == '{') {
        // The '|' must come before any '}'. A {text} without a bar, or a bar with no closing
        // brace, is an error.
        size_t bar = i + 1;
        while (bar < cps.size() && cps[bar] != '|' && cps[bar] != '}') ++bar;
        size_t close = bar;
        while (close < cps.size() && cps[close] != '}') ++close;
        if (bar >= cps.size() || cps[bar] != '|' || close >= cps.size()) {
          error(line, "a hotspot is written {text|TOPIC} (write \\{ for the character)");
          return false;
        }
        Spot spot;
        spot.line = index;
        // column counts the cells already produced, so markup and escapes before the hotspot take
        // no room. Example: "See {more|NEXT}" gives column 4, length 4 and target NEXT.
        spot.column = static_cast<int>(out.cells.size());
        spot.source_line = line;
        for (size_t k = bar + 1; k < close; ++k) spot.target += static_cast<char>(cps[k]);
        // Hotspot text always uses the hotspot colour and is copied without markup processing, so
        // a '<' inside it shows as itself. The current attribute is left unchanged for the rest of
        // the line.
        for (size_t k = i + 1; k < bar; ++k)
          if (!to_cell(line, cps[k], options.hotspot, out.cells)) return false;
        spot.length = static_cast<int>(out.cells.size()) - spot.column;
        if (spot.length == 0) {
          error(line, "a hotspot without text");
          return false;
        }
        spots.push_back(spot);
        // Continues after the closing brace.
        i = close;
      } else if (c == '\t') {
        error(line, "a tab in the screen text (use blanks)");
        return false;
      } else if (!to_cell(line, c, attribute, out.cells)) {
        return false;
      }
    }
    return true;
  }

  // Called on the upper-cased name, so lower-case letters in the source are accepted; the length
  // limit is HELP_TOPIC_NAME_SIZE.
  static bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > HELP_TOPIC_NAME_SIZE) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '-';
    });
  }

  // Changes ASCII letters only; other bytes, UTF-8 ones included, are left as they are.
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }

  // The screen record of one topic.
  bool compile_topic(const SourceTopic& topic, int cell_size, std::vector<uint8_t>& record) {
    const Options& o = topic.options;
    std::vector<RenderedLine> lines(topic.lines.size());
    std::vector<Spot> spots;
    bool good = true;
    // Renders every line before giving up, so all bad lines of the topic are reported in one run.
    for (size_t i = 0; i < topic.lines.size(); ++i)
      good = render(topic.lines[i], o, static_cast<int>(i), lines[i], spots) && good;
    if (!good) return false;

    std::vector<uint32_t> title;
    if (!decode(topic.line, o.title, title)) return false;
    // The title needs its own length plus a blank on each side. The fitted window adds four
    // columns: the two frame columns and one blank on each side of the text. Example: a widest
    // line of 30 and a title of 10 give text_width 30 and width 34; five lines give height 7.
    int text_width = static_cast<int>(title.size()) + 2;
    for (const RenderedLine& l : lines)
      text_width = std::max(text_width, static_cast<int>(l.cells.size()));
    int width = o.width > 0 ? o.width : text_width + 4;
    int height = o.height > 0 ? o.height : static_cast<int>(lines.size()) + 2;
    // An explicit size= may leave extra room, but the window must stay within 3x3 to 80x25 and
    // still hold every line inside the frame and margins. Because text_width covers the title plus
    // its blanks, the title then always fits between the corners.
    if (width < 3 || height < 3 || width > 80 || height > 25) {
      error(topic.line, "the window must be 3x3 to 80x25 characters, not " + std::to_string(width) +
                            "x" + std::to_string(height));
      return false;
    }
    if (text_width > width - 4 || static_cast<int>(lines.size()) > height - 2) {
      error(topic.line, "the text does not fit into size=" + std::to_string(width) + "x" +
                            std::to_string(height));
      return false;
    }
    // With at=, the last row top + height - 1 and the last column left + width - 1 must stay on
    // the 25x80 screen; e.g. at=20,1 with height 7 reaches row 26 and fails.
    if (o.top > 0 && (o.top + height - 1 > 25 || o.left + width - 1 > 80)) {
      error(topic.line, "at= puts the window off the screen");
      return false;
    }

    // The image: frame, text from the third column, separators.
    const size_t w = static_cast<size_t>(width);
    // Row-major cells, blank in the text colour, so the margins and unused rows show the text
    // background.
    std::vector<Cell> image(w * static_cast<size_t>(height), Cell{' ', o.text});
    auto put = [&](int row, int column, uint8_t ch, uint8_t attribute) {
      image[static_cast<size_t>(row) * w + static_cast<size_t>(column)] = Cell{ch, attribute};
    };
    for (int c = 1; c < width - 1; ++c) {
      put(0, c, FRAME_HORIZONTAL, o.frame);
      put(height - 1, c, FRAME_HORIZONTAL, o.frame);
    }
    for (int r = 1; r < height - 1; ++r) {
      put(r, 0, FRAME_VERTICAL, o.frame);
      put(r, width - 1, FRAME_VERTICAL, o.frame);
    }
    // Corners are drawn after the edges, whose loops stop one short of each end.
    put(0, 0, FRAME_TOP_LEFT, o.frame);
    put(0, width - 1, FRAME_TOP_RIGHT, o.frame);
    put(height - 1, 0, FRAME_BOTTOM_LEFT, o.frame);
    put(height - 1, width - 1, FRAME_BOTTOM_RIGHT, o.frame);
    if (!title.empty()) {
      std::vector<Cell> cells;
      cells.push_back({' ', o.frame});
      for (uint32_t cp : title)
        if (!to_cell(topic.line, cp, o.frame, cells)) return false;
      cells.push_back({' ', o.frame});
      // Centres the title and its blanks in the top frame line: width 34 and 12 cells start at
      // column 11.
      int start = (width - static_cast<int>(cells.size())) / 2;
      for (size_t k = 0; k < cells.size(); ++k)
        put(0, start + static_cast<int>(k), cells[k].character, cells[k].attribute);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
      int row = static_cast<int>(i) + 1;
      // A separator replaces the row's vertical frame ends with tee characters and fills the space
      // between them with a single line.
      if (lines[i].separator) {
        put(row, 0, SEPARATOR_LEFT, o.frame);
        for (int c = 1; c < width - 1; ++c) put(row, c, SEPARATOR_LINE, o.frame);
        put(row, width - 1, SEPARATOR_RIGHT, o.frame);
        continue;
      }
      // Text starts at column 2, after the frame and one blank column.
      for (size_t k = 0; k < lines[i].cells.size(); ++k)
        put(row, 2 + static_cast<int>(k), lines[i].cells[k].character, lines[i].cells[k].attribute);
    }

    // Hotspots, or the link.
    std::vector<uint8_t> records;
    // The header's hotspot code: HELP_NO_HOTSPOTS, HELP_ONE_LINK for link=, or the spot count plus
    // one.
    uint8_t code = HELP_NO_HOTSPOTS;
    if (!o.link.empty()) {
      if (!spots.empty()) {
        error(topic.line, "link= is for screens without hotspots");
        return false;
      }
      // A link record sets only the normal colour and the target topic.
      HelpHotspotRecord r;
      r.normal = o.text;
      std::string target = upper(o.link);
      make_help_topic_name(target.data(), target.size(), r.topic);
      records.resize(HELP_LINK_SIZE);
      encode_help_link(r, records.data());
      code = HELP_ONE_LINK;
    } else if (!spots.empty()) {
      if (spots.size() > MAX_HOTSPOTS) {
        error(topic.line, "more than 254 hotspots");
        return false;
      }
      for (const Spot& s : spots) {
        HelpHotspotRecord r;
        // row and column are each one more than where render's text was put in the image (row line
        // + 1, column 2 + cell).
        r.row = static_cast<uint8_t>(s.line + 2);
        r.column = static_cast<uint8_t>(s.column + 3);
        r.length = static_cast<uint8_t>(s.length);
        r.selected = o.selected;
        r.normal = o.hotspot;
        r.hot_letter = ' ';  // the first letter of its text
        std::string target = upper(s.target);
        make_help_topic_name(target.data(), target.size(), r.topic);
        size_t at = records.size();
        records.resize(at + HELP_HOTSPOT_SIZE);
        encode_help_hotspot(r, records.data() + at);
      }
      code = static_cast<uint8_t>(spots.size() + 1);
    }

    std::vector<uint8_t> first;
    // Two-byte cells go as interleaved character and attribute pairs; one-byte cells go as all
    // characters followed by all attributes. Each stream is compressed in units of cell_size.
    if (cell_size == 2) {
      std::vector<uint8_t> pairs;
      for (const Cell& c : image) pairs.insert(pairs.end(), {c.character, c.attribute});
      first = compress_help_stream(pairs, 2);
    } else {
      std::vector<uint8_t> both;
      for (const Cell& c : image) both.push_back(c.character);
      for (const Cell& c : image) both.push_back(c.attribute);
      first = compress_help_stream(both, 1);
    }
    // The second stream holds image.size() zero bytes, compressed with the same unit.
    std::vector<uint8_t> second =
        compress_help_stream(std::vector<uint8_t>(image.size(), 0), cell_size);

    HelpScreenHeader header;
    header.first_length = static_cast<uint16_t>(first.size());
    header.second_length = static_cast<uint16_t>(second.size());
    header.height = static_cast<uint8_t>(height);
    header.width = static_cast<uint8_t>(width);
    // Placement is written only with at=; the fixed flag is ORed into the same byte as the row.
    if (o.top > 0) {
      header.placement = static_cast<uint8_t>(HELP_FIXED_PLACEMENT | o.top);
      header.left = static_cast<uint8_t>(o.left);
    }
    header.hotspot_code = code;
    // Record layout: screen header, hotspot or link records, first stream, second stream.
    record.assign(HELP_SCREEN_HEADER_SIZE, 0);
    encode_help_screen_header(header, record.data());
    record.insert(record.end(), records.begin(), records.end());
    record.insert(record.end(), first.begin(), first.end());
    record.insert(record.end(), second.begin(), second.end());
    // Stored only for topics that compiled, for build's later target check.
    spots_by_topic_[topic.name] = spots;
    return true;
  }

  int build(std::string_view source, int cell_size, std::vector<uint8_t>& out) {
    std::vector<SourceTopic> topics;
    Options defaults;
    bool in_defaults = false;
    int number = 0;
    size_t p = 0;
    // Splits on '\n'. The condition p <= size lets a final line without a newline be read, and
    // number counts every line, comments included, so errors name real lines.
    while (p <= source.size()) {
      size_t end = source.find('\n', p);
      if (end == std::string_view::npos) end = source.size();
      std::string text(source.substr(p, end - p));
      p = end + 1;
      ++number;
      // Removes a trailing '\r' so that CRLF sources give the same lines.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      // '#' counts only in the first column. A screen line that must start with '#' is written \#,
      // which render turns into the character.
      if (!text.empty() && text[0] == '#') continue;
      if (!text.empty() && text[0] == '[') {
        std::string name;
        // Options start from the current defaults, so [*] affects only the topics after it.
        Options options = defaults;
        if (!parse_header(number, text, name, options)) continue;
        // [*] replaces the defaults; lines after it, up to the next topic header, must be blank.
        if (name == "*") {
          defaults = options;
          in_defaults = true;
          continue;
        }
        in_defaults = false;
        // Names are upper-cased before validation, duplicate checks and index entries, so [help]
        // and [HELP] are the same topic.
        name = upper(name);
        if (!valid_name(name)) {
          error(number, "a topic name is 1 to 8 letters, digits, _, $ or -: [" + name + "]");
          continue;
        }
        topics.push_back({name, number, options, {}});
        continue;
      }
      if (topics.empty() || in_defaults) {
        if (text.find_first_not_of(' ') != std::string::npos)
          error(number, "text before the first topic header");
        continue;
      }
      topics.back().lines.push_back({number, text});
    }
    // Trailing lines made only of blanks are dropped, so they neither count toward the fitted
    // height nor take part in the fit check.
    for (SourceTopic& t : topics)
      while (!t.lines.empty() && t.lines.back().text.find_first_not_of(' ') == std::string::npos)
        t.lines.pop_back();
    // Reported only when nothing else failed, so a source whose headers all failed is not also
    // called empty.
    if (topics.empty() && errors_.empty()) error(number, "no topics");

    std::map<std::string, const SourceTopic*> by_name;
    for (const SourceTopic& t : topics) {
      // The first definition stays in by_name; the duplicate is still compiled, but the error
      // stops the build.
      if (!by_name.emplace(t.name, &t).second)
        error(t.line, "topic " + t.name + " is defined twice");
    }
    // The std::map keeps records in name order, which becomes their order in the file.
    std::map<std::string, std::vector<uint8_t>> records;
    for (const SourceTopic& t : topics) {
      std::vector<uint8_t> record;
      if (compile_topic(t, cell_size, record)) records[t.name] = std::move(record);
    }
    // Every hotspot and link must lead somewhere.
    auto check_target = [&](const std::string& target, int line) {
      std::string name = upper(target);
      if (name == RETURN_NAME) return;
      if (by_name.count(name) == 0)
        error(line, "the hotspot leads to " + name + ", which is no topic here");
    };
    // Runs after all compile_topic calls because spots_by_topic_ is filled there; topics that
    // failed to compile have no spots to check.
    for (const SourceTopic& t : topics) {
      if (!t.options.link.empty()) check_target(t.options.link, t.line);
      for (const Spot& s : spots_by_topic_[t.name]) check_target(s.target, s.source_line);
    }
    // Any error from parsing, compiling or target checks stops here, before out is touched.
    if (!errors_.empty()) return -1;

    // Header, the screen records in name order, then the index.
    out.assign(HELP_HEADER_SIZE, 0);
    std::vector<HelpIndexEntry> index;
    for (const auto& [name, record] : records) {
      HelpIndexEntry e;
      make_help_topic_name(name.data(), name.size(), e.name);
      // Each entry holds the record's byte offset from the start of the file, past the header
      // space reserved above.
      e.offset = static_cast<uint32_t>(out.size());
      index.push_back(e);
      out.insert(out.end(), record.begin(), record.end());
    }
    HelpFileHeader header;
    header.signature = cell_size == 2 ? HELP_SIGNATURE_TWO_BYTE : HELP_SIGNATURE_ONE_BYTE;
    header.index_offset = static_cast<uint32_t>(out.size());
    // The header goes last into the reserved bytes, once index_offset is known.
    encode_help_header(header, out.data());
    // Padded names sort as the index needs them: by their bytes.
    std::sort(index.begin(), index.end(), [](const HelpIndexEntry& a, const HelpIndexEntry& b) {
      return std::memcmp(a.name, b.name, HELP_TOPIC_NAME_SIZE) < 0;
    });
    // The entries are appended after the records, starting at index_offset.
    for (const HelpIndexEntry& e : index) {
      size_t at = out.size();
      out.resize(at + HELP_INDEX_ENTRY_SIZE);
      encode_help_index_entry(e, out.data() + at);
    }
    return 0;
  }

 private:
  std::vector<std::string>& errors_;
  std::map<std::string, std::vector<Spot>> spots_by_topic_;
};

}  // namespace

// Clears out and errors first so that stale content never remains. A cell_size other than 1 or 2
// is refused before any parsing, and on failure out is cleared again, so callers never see a
// partial file.
int build_help_file(std::string_view source, int cell_size, std::vector<uint8_t>& out,
                    std::vector<std::string>& errors) {
  out.clear();
  errors.clear();
  if (cell_size != 1 && cell_size != 2) {
    errors.push_back("cells are 1 or 2 bytes");
    return -1;
  }
  Builder builder(errors);
  if (builder.build(source, cell_size, out) != 0) {
    out.clear();
    return -1;
  }
  return 0;
}

}  // namespace tvor
