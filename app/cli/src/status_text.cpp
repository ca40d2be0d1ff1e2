// Fitting lines of fields to a width, and the line editor.
#include "vantik/cli/status_text.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "vantik/cli/text1252.h"
#include "vantik/win16.h"

namespace vk::app {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // …
// A caption is cut to no fewer columns than this while other fields could
// still give way instead.
constexpr int kShortestCut = 16;

// The first `columns` characters of UTF-8 text.
std::string FirstColumns(const std::string& utf8, int columns) {
  size_t at = 0;
  for (int n = 0; at < utf8.size() && n < columns; ++n) {
    char32_t cp = 0;
    const size_t used = DecodeUtf8(std::string_view(utf8).substr(at), &cp);
    at += used ? used : utf8.size() - at;
  }
  return utf8.substr(0, at);
}

enum class Form { Full, Brief, Gone };

}  // namespace

int TextColumns(const std::string& utf8) {
  int n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

std::string ShortenAtWord(const std::string& utf8, int width) {
  if (width <= 0) return {};
  if (TextColumns(utf8) <= width) return utf8;
  if (width == 1) return kEllipsis;
  std::string cut = FirstColumns(utf8, width - 1);
  // Back to the last blank, unless the first word alone is wider than that.
  const size_t blank = cut.find_last_of(' ');
  if (blank != std::string::npos && blank > 0) cut.resize(blank);
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + kEllipsis;
}

std::string FitFields(const std::vector<Field>& fields, int width, const std::string& separator,
                      const std::string& briefSeparator) {
  if (width <= 0 || fields.empty()) return {};
  std::vector<Form> forms(fields.size(), Form::Full);
  // Composes the line in the forms chosen; a shortenable field takes what
  // the others leave. Empty when it does not fit.
  auto compose = [&](const std::string& sep, bool allowCut, int shortestCut = kShortestCut) -> std::optional<std::string> {
    int fixed = 0, shown = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (forms[i] == Form::Gone) continue;
      ++shown;
      if (!(allowCut && fields[i].shortenable))
        fixed += TextColumns(forms[i] == Form::Full ? fields[i].full : fields[i].brief);
    }
    if (shown == 0) return std::string();
    fixed += (shown - 1) * TextColumns(sep);
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
      if (forms[i] == Form::Gone) continue;
      std::string text = forms[i] == Form::Full ? fields[i].full : fields[i].brief;
      if (allowCut && fields[i].shortenable) {
        const int room = width - fixed;
        if (TextColumns(text) > room) {
          if (room < std::min(shortestCut, TextColumns(text))) return std::nullopt;
          text = ShortenAtWord(text, room);
        }
      }
      if (!line.empty()) line += sep;
      line += text;
    }
    if (TextColumns(line) > width) return std::nullopt;
    return line;
  };
  if (auto line = compose(separator, false)) return *line;

  // Least important first; of equals, the one further right.
  std::vector<size_t> order(fields.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return fields[a].priority != fields[b].priority ? fields[a].priority < fields[b].priority : a > b;
  });
  if (auto line = compose(briefSeparator, false)) return *line;
  for (size_t i : order) {
    forms[i] = fields[i].brief.empty() ? Form::Gone : Form::Brief;
    if (auto line = compose(briefSeparator, false)) return *line;
  }
  if (auto line = compose(briefSeparator, true)) return *line;
  for (size_t i : order) {
    const bool last = std::count(forms.begin(), forms.end(), Form::Gone) + 1 == static_cast<long>(fields.size());
    if (last) break;
    forms[i] = Form::Gone;
    if (auto line = compose(briefSeparator, false)) return *line;
    if (auto line = compose(briefSeparator, true)) return *line;
  }
  // One field is left, and it is wider than the line.
  for (size_t i = 0; i < fields.size(); ++i)
    if (forms[i] != Form::Gone) return ShortenAtWord(forms[i] == Form::Full ? fields[i].full : fields[i].brief, width);
  return {};
}

void LineEditor::Open(std::string prompt, std::string text, bool selected) {
  prompt_ = std::move(prompt);
  text_ = std::move(text);
  if (text_.size() > kMaxLength) text_.resize(kMaxLength);
  cursor_ = text_.size();
  first_ = 0;
  selected_ = selected && !text_.empty();
}

LineEditor::Result LineEditor::Key(uint16_t vk, uint8_t mods, char ch) {
  constexpr uint8_t kCtrlOrAlt = 2 | 4;  // the platform's Ctrl and Alt bits
  const bool typed = ch && static_cast<unsigned char>(ch) >= 0x20 && ch != 0x7F && !(mods & kCtrlOrAlt);
  if (selected_) {
    switch (vk) {
      case VK_RETURN: return Result::Done;
      case VK_ESCAPE: return Result::Cancelled;
      case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END: selected_ = false; break;
      case VK_BACK: case VK_DELETE:
        selected_ = false;
        text_.clear();
        cursor_ = 0;
        return Result::Edited;
      default:
        if (!typed) return Result::Edited;  // a key that neither types nor moves keeps the selection
        selected_ = false;
        text_.clear();
        cursor_ = 0;
    }
  }
  switch (vk) {
    case VK_RETURN: return Result::Done;
    case VK_ESCAPE: return Result::Cancelled;
    case VK_LEFT: cursor_ -= cursor_ > 0; return Result::Edited;
    case VK_RIGHT: cursor_ += cursor_ < text_.size(); return Result::Edited;
    case VK_HOME: cursor_ = 0; return Result::Edited;
    case VK_END: cursor_ = text_.size(); return Result::Edited;
    case VK_BACK:
      if (cursor_ > 0) text_.erase(--cursor_, 1);
      return Result::Edited;
    case VK_DELETE:
      if (cursor_ < text_.size()) text_.erase(cursor_, 1);
      return Result::Edited;
    default: break;
  }
  if (typed && text_.size() < kMaxLength) text_.insert(cursor_++, 1, ch);
  return Result::Edited;
}

StatusText LineEditor::Show(int width, const std::string& suffix) {
  const int promptCols = TextColumns(prompt_);
  const int total = static_cast<int>(text_.size());
  // Room for the text and the cursor after its last character.
  int room = width - promptCols;
  const bool withSuffix = total + 1 + TextColumns(suffix) <= room;
  if (withSuffix) room -= TextColumns(suffix);
  if (room < 1) {
    // Not even the prompt fits: the text alone, as much as fits.
    room = std::max(1, width);
  }
  const bool showPrompt = width - promptCols >= 1;
  StatusText out;
  if (total + 1 <= room) {
    first_ = 0;
    out.text = (showPrompt ? prompt_ : "") + Cp1252ToUtf8(text_) + (withSuffix ? suffix : "");
    out.cursor = (showPrompt ? promptCols : 0) + static_cast<int>(cursor_);
    if (selected_) {
      out.selectFrom = showPrompt ? promptCols : 0;
      out.selectTo = out.selectFrom + total;
    }
    return out;
  }
  // Scrolled: a "…" at either end stands for what is out of sight. The text
  // is `cells` columns (the last one is where the cursor stands after the
  // text); the view moves only as far as it must to keep the cursor in it.
  const int cells = total + 1;
  const int cur = static_cast<int>(cursor_);
  auto spanFrom = [&](int f) {
    const int left = f > 0 ? 1 : 0;
    const int right = f + (room - left) < cells ? 1 : 0;
    return std::max(1, room - left - right);
  };
  int first = std::min(static_cast<int>(first_), total);
  if (cur < first) first = cur;
  while (cur >= first + spanFrom(first)) ++first;
  // Text deleted at the end: show more of it rather than empty space.
  while (first > 0 && first - 1 + spanFrom(first - 1) >= cells && cur >= first - 1) --first;
  first_ = static_cast<size_t>(first);
  const int span = spanFrom(first);
  std::string shown = first > 0 ? std::string(kEllipsis) : std::string();
  shown += Cp1252ToUtf8(text_.substr(static_cast<size_t>(first), static_cast<size_t>(std::min(span, total - first))));
  if (first + span < cells) shown += kEllipsis;
  out.text = (showPrompt ? prompt_ : "") + shown;
  out.cursor = (showPrompt ? promptCols : 0) + (first > 0 ? 1 : 0) + (cur - first);
  if (selected_) {
    out.selectFrom = showPrompt ? promptCols : 0;
    out.selectTo = out.selectFrom + TextColumns(shown);
  }
  return out;
}

}  // namespace vk::app
