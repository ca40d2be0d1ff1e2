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

TEST(FormFile, ReadsBlocksPropertiesAndCode) {
  ff::ParseResult r = ff::Parse(Lines(kRichForm));
  ASSERT_TRUE(r.document) << r.error.line << ":" << r.error.column << " " << r.error.message;
  const ff::Document& doc = *r.document;
  EXPECT_EQ(doc.version, "2.00");
  EXPECT_EQ(doc.form.className, "Form");
  EXPECT_EQ(doc.form.name, "Form1");
  ASSERT_EQ(doc.form.children.size(), 2u);
  EXPECT_EQ(doc.form.children[0].className, "Frame");
  ASSERT_EQ(doc.form.children[0].children.size(), 1u);
  EXPECT_EQ(doc.form.children[0].children[0].name, "Lumaro2");
  EXPECT_EQ(doc.form.children[0].children[0].depth, 2);

  const ff::PropertyLine& caption = doc.form.items[0].property;
  EXPECT_EQ(caption.name, "Caption");
  EXPECT_EQ(caption.kind, ff::ValueKind::String);
  EXPECT_EQ(caption.text, "My \"LED\" form");
  EXPECT_EQ(caption.valueColumn, 24);
  EXPECT_EQ(doc.form.items[2].property.kind, ff::ValueKind::Colour);
  EXPECT_EQ(doc.form.items[3].property.kind, ff::ValueKind::Reference);
  EXPECT_EQ(doc.form.items[4].kind, ff::ItemKind::Line);

  const ff::Block& lumaro = doc.form.children[1];
  ASSERT_EQ(lumaro.items.size(), 3u);
  const ff::PropertyLine& ledType = lumaro.items[0].property;
  EXPECT_EQ(ledType.name, "LedType");
  EXPECT_EQ(ledType.value, "1");
  EXPECT_TRUE(ledType.hasComment);
  EXPECT_EQ(ledType.comment, " 1 - Mono");
  EXPECT_EQ(lumaro.items[0].line, 15);
  EXPECT_EQ(ledType.valueColumn, 10);

  ASSERT_EQ(doc.code.size(), 5u);
  EXPECT_EQ(doc.code.front(), "Option Explicit");
  EXPECT_EQ(doc.code.back(), "End Sub");
}

TEST(FormFile, RoundTripKeepsEveryLineAndWritesCrLf) {
  const std::string crlf = Lines(kRichForm);
  for (const char* eol : {"\r\n", "\n"}) {
    ff::ParseResult r = ff::Parse(Lines(kRichForm, eol));
    ASSERT_TRUE(r.document) << r.error.message;
    EXPECT_EQ(ff::Write(*r.document), crlf) << "line end " << (eol[0] == '\r' ? "CR LF" : "LF");
  }
  // A file whose last line has no line end keeps it that way.
  std::string noFinal = crlf.substr(0, crlf.size() - 2);
  ff::ParseResult r = ff::Parse(noFinal);
  ASSERT_TRUE(r.document);
  EXPECT_EQ(ff::Write(*r.document), noFinal);
}

TEST(FormFile, WritesLinesTheWayTheHostDoes) {
  EXPECT_EQ(ff::FormatPropertyLine(1, "Caption", ff::QuoteString("a \"b\"")), "   Caption         =   \"a \"\"b\"\"\"");
  EXPECT_EQ(ff::FormatPropertyLine(2, "LedType", "1  ' 1 - Mono"), "      LedType         =   1  ' 1 - Mono");
  EXPECT_EQ(ff::FormatPropertyLine(1, "AVeryLongPropertyName", "0"), "   AVeryLongPropertyName =   0");
  EXPECT_EQ(ff::FormatBeginLine(1, "Lumaro", "Lumaro1"), "   Begin Lumaro Lumaro1");
  EXPECT_EQ(ff::FormatEndLine(0), "End");
}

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
    std::string text;
    int line;
    int column;
    const char* message;  // a part of the message
  };
  std::string deep = "VERSION 2.00\nBegin Form F\n";
  for (int i = 0; i < 40; ++i) deep += "Begin Lumaro L" + std::to_string(i) + "\n";
  const Case cases[] = {
      {"empty file", "", 1, 1, "no VERSION"},
      {"no version line", Lines({"Begin Form Form1", "End"}), 1, 1, "expected VERSION 2.00"},
      {"another version", Lines({"VERSION 5.00", "Begin Form Form1", "End"}), 1, 9, "version \"5.00\""},
      {"no form", Lines({"VERSION 2.00", "' nothing"}), 3, 1, "no form"},
      {"first block is no form", Lines({"VERSION 2.00", "Begin Lumaro L1", "End"}), 2, 1, "expected Begin Form"},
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
      {"text after End", Lines({"VERSION 2.00", "Begin Form F", "End of form"}), 3, 5, "unexpected text after End"},
      {"bad property name", Lines({"VERSION 2.00", "Begin Form F", "   1Left = 3", "End"}), 3, 4, "no property name"},
      {"NUL byte", "VERSION 2.00\nBegin Form F\n   Le\0ft = 3\nEnd\n"s, 3, 6, "NUL"},
      {"nested too deep", deep, 35, 1, "nested deeper"},
  };
  for (const Case& c : cases) {
    ff::ParseResult r = ff::Parse(c.text);
    EXPECT_FALSE(r.document) << c.what;
    EXPECT_EQ(r.error.line, c.line) << c.what << ": " << r.error.message;
    EXPECT_EQ(r.error.column, c.column) << c.what << ": " << r.error.message;
    EXPECT_NE(r.error.message.find(c.message), std::string::npos) << c.what << ": " << r.error.message;
  }
}

TEST(FormFile, ToleratesSpacingCaseAndComments) {
  ff::ParseResult r = ff::Parse(Lines({"' saved by hand", "version 2.00   ' the version", "",
                                       "BEGIN Form Form1\t' the form", "Caption=\"A\"'c", "  begin Lumaro  L1",
                                       "  end  ' of L1", "end"}));
  ASSERT_TRUE(r.document) << r.error.line << ":" << r.error.column << " " << r.error.message;
  EXPECT_EQ(r.document->form.items[0].property.text, "A");
  EXPECT_EQ(r.document->form.items[0].property.comment, "c");
  ASSERT_EQ(r.document->form.children.size(), 1u);
  EXPECT_EQ(r.document->form.children[0].name, "L1");
  EXPECT_TRUE(r.document->code.empty());
}

}  // namespace
