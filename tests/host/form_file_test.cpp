// Tests of the host's text form format as bytes: what the reader makes of a
// form, the round trip that keeps every line, and the errors of broken forms.
#include <gtest/gtest.h>

#include <string>

#include "text_lines.h"
#include "vantik/form_file.h"

namespace ff = vk::host::formfile;
using namespace std::string_literals;

namespace {

// A form as another host session might have left it: an unknown form
// property, a comment, a foreign control with a nested block, a Lumaro
// with an unknown property, odd spacing, and code after the form.
const std::initializer_list<const char*> kRichForm = {
    "VERSION 2.00",
    "Begin Form Form1 ",
    "   Caption         =   \"My \"\"LED\"\" form\"",
    "   ClientHeight    =   4020",
    "   BackColor       =   &H00C0C0C0&",
    "   Icon            =   FORM1.FRX:0000",
    "   ' a comment the host keeps",
    "   Begin Frame Frame1",
    "      Caption         =   \"Frame1\"",
    "      Begin Lumaro Lumaro2",
    "         Flash           =   -1  'True",
    "      End",
    "   End",
    "   Begin Lumaro Lumaro1",
    "\tLedType=1  ' 1 - Mono",
    "      Sparkle         =   3",
    "",
    "   End",
    "End",
    "Option Explicit",
    "",
    "Sub Form_Load ()",
    "    Lumaro1.Caption = \"Hi\"",
    "End Sub",
};

// The expected numbers come from counting in kRichForm by hand, so a line added, removed or
// respaced there shifts the item indexes, lines and columns checked here.
TEST(FormFile, ReadsBlocksPropertiesAndCode) {
  ff::ParseResult r = ff::Parse(Lines(kRichForm));
  // This has to be an ASSERT: the next line dereferences r.document, which holds nothing after a
  // failed parse. The message then gives the place and reason of the failure.
  ASSERT_TRUE(r.document) << r.error.line << ":" << r.error.column << " " << r.error.message;
  const ff::Document& doc = *r.document;
  EXPECT_EQ(doc.version, "2.00");
  EXPECT_EQ(doc.form.className, "Form");
  EXPECT_EQ(doc.form.name, "Form1");
  ASSERT_EQ(doc.form.children.size(), 2u);
  EXPECT_EQ(doc.form.children[0].className, "Frame");
  ASSERT_EQ(doc.form.children[0].children.size(), 1u);
  EXPECT_EQ(doc.form.children[0].children[0].name, "Lumaro2");
  // Depth counts the blocks around this one: the form is 0, Frame1 is 1 and Lumaro2 inside it is
  // 2.
  EXPECT_EQ(doc.form.children[0].children[0].depth, 2);

  const ff::PropertyLine& caption = doc.form.items[0].property;
  EXPECT_EQ(caption.name, "Caption");
  EXPECT_EQ(caption.kind, ff::ValueKind::String);
  // text is the value as the program sees it, with the outer quotes gone and each doubled quote
  // turned into one.
  EXPECT_EQ(caption.text, "My \"LED\" form");
  // Columns count from 1. Three spaces, the name padded to 16 and the = fill columns 1 to 20,
  // three more spaces reach 23, so the opening quote is at 24.
  EXPECT_EQ(caption.valueColumn, 24);
  EXPECT_EQ(doc.form.items[2].property.kind, ff::ValueKind::Colour);
  EXPECT_EQ(doc.form.items[3].property.kind, ff::ValueKind::Reference);
  // The comment line is the fifth entry of the form's items, after four properties, so it keeps
  // its place among them and is not thrown away.
  EXPECT_EQ(doc.form.items[4].kind, ff::ItemKind::Line);

  const ff::Block& lumaro = doc.form.children[1];
  // LedType, Sparkle and the blank line before End: blank lines count as items too, or writing the
  // form back would lose them.
  ASSERT_EQ(lumaro.items.size(), 3u);
  const ff::PropertyLine& ledType = lumaro.items[0].property;
  EXPECT_EQ(ledType.name, "LedType");
  EXPECT_EQ(ledType.value, "1");
  EXPECT_TRUE(ledType.hasComment);
  // The comment begins right after the apostrophe, so its leading space belongs to it.
  EXPECT_EQ(ledType.comment, " 1 - Mono");
  EXPECT_EQ(lumaro.items[0].line, 15);
  // A tab counts as one column: tab 1, LedType 2 to 8, = 9, value 10.
  EXPECT_EQ(ledType.valueColumn, 10);

  // Everything after the form's End is code, one entry per line, and the blank line after Option
  // Explicit is one of the five.
  ASSERT_EQ(doc.code.size(), 5u);
  EXPECT_EQ(doc.code.front().text, "Option Explicit");
  EXPECT_EQ(doc.code.back().text, "End Sub");
}

// Parse and then Write must give the input byte for byte. The mixed case ends its lines in four
// different ways, so a document that remembered a single line end for the whole file would fail
// it.
TEST(FormFile, RoundTripGivesBackTheSameBytes) {
  const std::string crlf = Lines(kRichForm);
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"CR LF", crlf},
      {"LF", Lines(kRichForm, "\n")},
      {"CR alone", Lines(kRichForm, "\r")},
      {"CR CR LF", Lines(kRichForm, "\r\r\n")},
      {"mixed line ends", "VERSION 2.00\nBegin Form F \r\n\tCaption=\"x\"\t' mine\r\r\nEnd\rcode\n"},
      {"no line end after the last line", crlf.substr(0, crlf.size() - 2)},
      {"no line end after the form's End", "VERSION 2.00\r\nBegin Form F\r\nEnd"},
  };
  for (const Case& c : cases) {
    ff::ParseResult r = ff::Parse(c.bytes);
    ASSERT_TRUE(r.document) << c.what << ": " << r.error.line << ":" << r.error.column << " " << r.error.message;
    EXPECT_EQ(ff::Write(*r.document), c.bytes) << c.what;
  }
  // Line numbers count a run of CRs before an LF as one line end.
  ff::ParseResult r = ff::Parse(Lines(kRichForm, "\r\r\n"));
  ASSERT_TRUE(r.document);
  EXPECT_EQ(r.document->form.children[1].items[0].line, 15);
  EXPECT_EQ(r.document->eol, "\r\r\n");  // what lines the host adds end in
}

// The host's style is three spaces per level, the name padded to 16 characters, then the = and
// three spaces before the value.
TEST(FormFile, WritesLinesTheWayTheHostDoes) {
  EXPECT_EQ(ff::FormatPropertyLine(1, "Caption", ff::QuoteString("a \"b\"")), "   Caption         =   \"a \"\"b\"\"\"");
  // The value is written as handed in, so the caller supplies the comment and the gap before it.
  EXPECT_EQ(ff::FormatPropertyLine(2, "LedType", "1  'Mono"), "      LedType         =   1  'Mono");
  // The name has 21 characters, more than the 16 of the padding, so the = moves right and one
  // space still parts it from the name.
  EXPECT_EQ(ff::FormatPropertyLine(1, "AVeryLongPropertyName", "0"), "   AVeryLongPropertyName =   0");
  EXPECT_EQ(ff::FormatBeginLine(1, "Lumaro", "Lumaro1"), "   Begin Lumaro Lumaro1");
  EXPECT_EQ(ff::FormatEndLine(0), "End");
}

// A block written by hand keeps its own way: a new line takes the
// indentation, the = column and the gap of the block's first property line.
TEST(FormFile, NewAndChangedLinesFollowTheBlock) {
  ff::ParseResult r = ff::Parse(Lines({"VERSION 2.00", "Begin Form F", "\tBegin Lumaro  Sign  ' the sign",
                                       "\t\tCaption = \"Hi\"   ' greeting", "\t\tFlash = 0 'False", "\tEnd", "End"}));
  ASSERT_TRUE(r.document) << r.error.message;
  const ff::Block& sign = r.document->form.children[0];
  // The style comes from the Caption line: two tabs, the = eight characters after the start of the
  // name, and one space before the value.
  const ff::LineStyle style = ff::BlockStyle(sign);
  // Length has six letters and gets two spaces, which puts its = under the one of Caption; LedType
  // below has seven and gets one.
  EXPECT_EQ(ff::FormatPropertyLine(style, "Length", "45"), "\t\tLength  = 45");
  EXPECT_EQ(ff::FormatPropertyLine(style, "LedType", "3  'Normal"), "\t\tLedType = 3  'Normal");
  EXPECT_EQ(ff::FormatPropertyLine(ff::BlockStyle(r.document->form), "Left", "0"), "   Left            =   0")
      << "a block without property lines takes the host's style";
  // A new value in place of the old: a text keeps the comment after it, a
  // Boolean brings its own.
  EXPECT_EQ(ff::ReplaceValue(sign.items[0].raw, sign.items[0].property, "\"It's\""), "\t\tCaption = \"It's\"   ' greeting");
  // The old 'False has to go with the old value, or the line would end up saying both True and
  // False.
  EXPECT_EQ(ff::ReplaceValue(sign.items[1].raw, sign.items[1].property, "-1  'True"), "\t\tFlash = -1  'True");
  // Just the name is swapped: the tab, the two spaces before the name and the comment after it
  // stay.
  EXPECT_EQ(ff::RenameBegin(sign, "Board"), "\tBegin Lumaro  Board  ' the sign");
}

// The kind follows from the spelling alone, without the property's name. A bare True is therefore
// Other, while the -1 that forms hold for it is a Number.
TEST(FormFile, ClassifiesValues) {
  struct Case {
    const char* value;
    ff::ValueKind kind;
  } cases[] = {
      {"\"x\"", ff::ValueKind::String},
      {"-1", ff::ValueKind::Number},
      {"3615", ff::ValueKind::Number},
      {"2.5", ff::ValueKind::Number},
      {"&H00C0C0C0&", ff::ValueKind::Colour},
      {"&H8000000F&", ff::ValueKind::Colour},
      {"FORM1.FRX:0000", ff::ValueKind::Reference},
      {"&HXYZ&", ff::ValueKind::Other},   // not hex
      {"1.", ff::ValueKind::Other},       // no digits after the point
      {"FORM1:0000", ff::ValueKind::Other},  // no file name
      {"True", ff::ValueKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(ff::ClassifyValue(c.value), c.kind) << c.value;
}

TEST(FormFile, BrokenFormsNameLineAndColumn) {
  struct Case {
    const char* what;
    // A std::string, not a const char*, so that the NUL case keeps the bytes after its zero.
    std::string text;
    int line;
    // Counted from 1, at the first character that does not fit; where something is missing at the
    // end of a line, one past its last character. "   Begin Lumaro" has 15 characters, so the
    // missing name is reported at 16.
    int column;
    const char* message;  // a part of the message
  };
  std::string deep = "VERSION 2.00\nBegin Form F\n";
  for (int i = 0; i < 40; ++i) deep += "Begin Lumaro L" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"empty file", "", 1, 1, "no VERSION"},
      {"no version line", Lines({"Begin Form Form1", "End"}), 1, 1, "expected VERSION 2.00"},
      {"another version", Lines({"VERSION 5.00", "Begin Form Form1", "End"}), 1, 9, "version \"5.00\""},
      {"a version with a control byte, shown escaped", Lines({"VERSION 2.00\x1b]0;x\x07", "Begin Form F", "End"}), 1,
       9, "version \"2.00\\x1B]0;x\\x07\" is not read"},
      {"a UTF-8 byte order mark", "\xEF\xBB\xBFVERSION 2.00\r\nBegin Form F\r\nEnd\r\n", 1, 1,
       "UTF-8 byte order mark"},
      {"no form", Lines({"VERSION 2.00", "' nothing"}), 3, 1, "no form"},
      {"first block is no form", Lines({"VERSION 2.00", "Begin Lumaro L1", "End"}), 2, 1,
       "top block is a Lumaro (Begin Lumaro L1); a form file holds a Form or an MDIForm there"},
      {"first line is no block", Lines({"VERSION 2.00", "Caption = \"x\"", "End"}), 2, 1, "expected Begin Form"},
      {"form never closed", Lines({"VERSION 2.00", "Begin Form Form1", "   Begin Lumaro L1", "   End"}), 2, 1,
       "Begin Form Form1 is not closed"},
      {"control never closed, code follows",
       Lines({"VERSION 2.00", "Begin Form Form1", "   Begin Lumaro L1", "End", "Sub Form_Load ()", "End Sub"}), 5, 1,
       "expected a property"},
      {"a line that is no property", Lines({"VERSION 2.00", "Begin Form Form1", "   Caption", "End"}), 3, 4,
       "expected a property"},
      {"a string not closed", Lines({"VERSION 2.00", "Begin Form F", "   Caption =  \"abc", "End"}), 3, 15,
       "not closed by a \""},
      {"no value", Lines({"VERSION 2.00", "Begin Form F", "   Caption =   ", "End"}), 3, 16, "no value"},
      {"only a comment as value", Lines({"VERSION 2.00", "Begin Form F", "   Flash = 'True", "End"}), 3, 12, "no value"},
      {"two values", Lines({"VERSION 2.00", "Begin Form F", "   Left = 120 130", "End"}), 3, 15,
       "unexpected text after the value"},
      {"Begin without a name", Lines({"VERSION 2.00", "Begin Form F", "   Begin Lumaro", "   End", "End"}), 3, 16,
       "needs a name"},
      {"a control name starting with a digit, named",
       Lines({"VERSION 2.00", "Begin Form F", "   Begin Lumaro 1st", "   End", "End"}), 3, 17,
       "'1st' is no control name: a name starts with a letter"},
      {"a control name of other characters, named escaped",
       Lines({"VERSION 2.00", "Begin Form F", "   Begin Lumaro \xE9t\x1b\xE9 ' c", "   End", "End"}), 3, 17,
       "'\\xE9t\\x1B\\xE9' is no control name"},
      {"text after End", Lines({"VERSION 2.00", "Begin Form F", "End of form"}), 3, 5, "unexpected text after End"},
      {"bad property name", Lines({"VERSION 2.00", "Begin Form F", "   1Left = 3", "End"}), 3, 4, "no property name"},
      {"NUL byte", "VERSION 2.00\nBegin Form F\n   Le\0ft = 3\nEnd\n"s, 3, 6, "NUL"},
      {"nested too deep", deep, 35, 1, "nested deeper"},
  };
  for (const Case& c : cases) {
    ff::ParseResult r = ff::Parse(c.text);
    // A broken form gives no document at all, not the part read before the error.
    EXPECT_FALSE(r.document) << c.what;
    EXPECT_EQ(r.error.line, c.line) << c.what << ": " << r.error.message;
    EXPECT_EQ(r.error.column, c.column) << c.what << ": " << r.error.message;
    // Matching a part leaves the rest of the wording free to change. The cases with control bytes
    // expect them as text such as \x1B, so the raw byte does not reach the message.
    EXPECT_NE(r.error.message.find(c.message), std::string::npos) << c.what << ": " << r.error.message;
  }
}

// MDIForm is the other class allowed as the top block. The space after Main on its Begin line,
// which forms do have, must not end up in the name.
TEST(FormFile, MdiFormIsAForm) {
  ff::ParseResult r = ff::Parse(Lines({"VERSION 2.00", "Begin MDIForm Main ", "   Caption = \"Shop\"",
                                       "   Begin PictureBox Bar", "   End", "End"}));
  ASSERT_TRUE(r.document) << r.error.message;
  EXPECT_EQ(r.document->form.className, "MDIForm");
  EXPECT_EQ(r.document->form.name, "Main");
  EXPECT_EQ(r.document->form.children.size(), 1u);
}

// Keywords are read in any case, and comments or blank lines may stand before and after the
// version line.
TEST(FormFile, ToleratesSpacingCaseAndComments) {
  ff::ParseResult r = ff::Parse(Lines({"' saved by hand", "version 2.00   ' the version", "",
                                       "BEGIN Form Form1\t' the form", "Caption=\"A\"'c", "  begin Lumaro  L1",
                                       "  end  ' of L1", "end"}));
  ASSERT_TRUE(r.document) << r.error.line << ":" << r.error.column << " " << r.error.message;
  EXPECT_EQ(r.document->form.items[0].property.text, "A");
  // There is no space between the closing quote and the apostrophe: the quote ends the value and
  // the comment starts at once.
  EXPECT_EQ(r.document->form.items[0].property.comment, "c");
  ASSERT_EQ(r.document->form.children.size(), 1u);
  EXPECT_EQ(r.document->form.children[0].name, "L1");
  // The lower-case end closes the form and is the last line, so nothing is left over as code.
  EXPECT_TRUE(r.document->code.empty());
}

}  // namespace
