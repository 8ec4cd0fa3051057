// The wanted FILE compiled into decl_list and dim_list, with its messages.
#include <gtest/gtest.h>

#include "compile_fixture.h"

namespace tvor {
namespace {

// Drops trailing blanks and zero bytes left in fixed-width name fields.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Type codes 0 to 8 map to names, and any other code prints "?".
const char* type_name(uint8_t type) {
  static const char* names[] = {"?", "LONG", "REAL", "STRING", "PICTURE",
                                "BYTE", "SHORT", "GROUP", "DECIMAL"};
  return type < 9 ? names[type] : "?";
}

// The tables as readable lines.
std::string dump(const DeclarationTables& tables) {
  DeclaredFile f;
  // "(no FileDecl)" marks tables that hold no FILE to read.
  if (!read_declared_file(tables, f)) return "(no FileDecl)";
  std::ostringstream out;
  out << "FILE " << trimmed(f.file.file_name) << " size=" << f.file.record_size
      << " flags=" << std::hex << f.file.file_flags << std::dec;
  if (f.file.memo_size) out << " memo=" << trimmed(f.file.memo_label) << ":" << f.file.memo_size;
  if (f.file.file_prefix[0]) out << " pre=" << trimmed(f.file.file_prefix);
  if (f.file.record_prefix[0]) out << " recpre=" << trimmed(f.file.record_prefix);
  if (f.file.record_label[0]) out << " rec=" << trimmed(f.file.record_label);
  // When owner_len is 0, the owner is printed up to its first zero byte; the "owner by name" case
  // expects OWNER(PASS) stored with length 0.
  if (f.file.file_flags & DECL_FILE_OWNER)
    out << " owner=" << f.file.owner_id.substr(0, f.file.owner_len ? f.file.owner_len
                                                                    : f.file.owner_id.find('\0'))
        << "/" << f.file.owner_len;
  out << "\n";
  for (const FieldDecl& d : f.fields) {
    out << trimmed(d.name_text()) << " " << type_name(d.field_type) << " @" << d.field_offset
        << " len=" << d.field_length;
    if (d.field_type == FT_DECIMAL) out << " " << int(d.int_digits) << "," << int(d.decimal_places);
    if (d.field_type == FT_PICTURE) out << " pic=" << d.picture_text;
    if (d.dim_index) {
      // dim_index is 1-based, with 0 meaning no dimensions, and at() stops the test if it points
      // past dims.
      const DimDecl& dim = f.dims.at(d.dim_index - 1u);
      out << " dim" << d.dim_index << "=" << dim.own_dims << "/" << dim.array_bytes;
      for (auto p : dim.pairs) out << "(" << p.count << "," << p.stride << ")";
    }
    out << "\n";
  }
  for (const KeyDecl& k : f.keys) {
    out << "KEY " << trimmed(k.label) << " flags=" << std::hex << int(k.key_flags) << std::dec
        << " len=" << k.key_length << " parts=";
    // Key parts print as field numbers in record order. In "key messages", KEY(A,G,Q,ARR) gives
    // 1,2,0,0, because the unknown Q and the array ARR both give 0.
    for (size_t i = 0; i < k.key_parts.size(); ++i) out << (i ? "," : "") << k.key_parts[i];
    out << "\n";
  }
  return out.str();
}

class Declarations : public CompileFixture {};

// Each case compiles one small source and compares the dump and the messages. In "member of a
// dimensioned group", G holds 5 copies of 12 bytes, so Z starts at 60 and the record is 61 bytes,
// and its members carry G's (5,12) pair with 0 subscripts of their own. In "more than four
// subscripts in all", G's 2 and A's 3 make 5, so A is dropped with message 3 and B starts at 0.
TEST_F(Declarations, TablesAndMessages) {
  struct Case {
    const char* name;
    const char* source;
    const char* tables;
    const char* messages;
  };
  const Case cases[] = {
      {"prefix and NAME",
       "CUST FILE,PRE(CUS),NAME('CUST')\n"
       "NAMEKEY KEY(CUS:NAME),DUP\n"
       "    RECORD\n"
       "NAME  STRING(20)\n"
       "NUM   LONG\n"
       "  . .\n",
       "FILE CUST.DAT size=24 flags=0 pre=CUS\n"
       "CUS:NAME STRING @0 len=20\n"
       "CUS:NUM LONG @20 len=4\n"
       "KEY NAMEKEY flags=50 len=20 parts=1\n",
       ""},
      {"default name without NAME", "CUST FILE\n RECORD\nA BYTE\n .\n .\n",
       "FILE CUST.DAT size=1 flags=0\nA BYTE @0 len=1\n", ""},
      {"label cut to 8", "CUSTOMERFILE FILE\n RECORD\nA BYTE\n .\n .\n",
       "FILE CUSTOMER.DAT size=1 flags=0\nA BYTE @0 len=1\n", ""},
      {"attributes, owner, memo",
       "WANTED FILE,CREATE,RECLAIM,PROTECT,NAME('D:\\DATA\\X')\n"
       " OWNER('secret'),ENCRYPT\n"
       "NOTES MEMO(1000)\n"
       "R RECORD,PRE(ABC)\n"
       "A SHORT\n"
       " END\n"
       " END\n",
       "FILE D:\\DATA\\X.DAT size=2 flags=ee memo=NOTES:1000 recpre=ABC rec=R owner=secret/6\n"
       "ABC:A SHORT @0 len=2\n",
       ""},
      {"owner by name", "WANTED FILE\n OWNER(PASS)\n RECORD\nA REAL\n .\n .\n",
       "FILE WANTED.DAT size=8 flags=2 owner=PASS/0\nA REAL @0 len=8\n", ""},
      {"key of LONG and STRING(20)",
       "WANTED FILE\nK KEY(A,B),NOCASE,OPT\nI INDEX(B)\n RECORD\nA LONG\nB STRING(20)\n .\n .\n",
       "FILE WANTED.DAT size=24 flags=0\nA LONG @0 len=4\nB STRING @4 len=20\n"
       "KEY K flags=20 len=24 parts=1,2\nKEY I flags=41 len=20 parts=2\n",
       ""},
      {"string array", "WANTED FILE\n RECORD\nS STRING(10),DIM(3,4)\n .\n .\n",
       "FILE WANTED.DAT size=120 flags=0\nS STRING @0 len=10 dim1=2/120(3,40)(4,10)\n", ""},
      {"member of a dimensioned group",
       "WANTED FILE\n RECORD\nG GROUP,DIM(5)\nA LONG\nB STRING(8)\n .\nZ BYTE\n .\n .\n",
       "FILE WANTED.DAT size=61 flags=0\n"
       "G GROUP @0 len=12 dim1=1/60(5,12)\n"
       "A LONG @0 len=4 dim2=0/4(5,12)\n"
       "B STRING @4 len=8 dim3=0/8(5,12)\n"
       "Z BYTE @60 len=1\n",
       ""},
      {"group of two LONGs, DIM(3)",
       "WANTED FILE\n RECORD\nG GROUP,DIM(3)\nA LONG\nB LONG\n .\n .\n .\n",
       "FILE WANTED.DAT size=24 flags=0\n"
       "G GROUP @0 len=8 dim1=1/24(3,8)\n"
       "A LONG @0 len=4 dim2=0/4(3,8)\n"
       "B LONG @4 len=4 dim3=0/4(3,8)\n",
       ""},
      {"array inside a dimensioned group",
       "WANTED FILE\n RECORD\nG GROUP,DIM(2)\nA SHORT,DIM(3)\n .\n .\n .\n",
       "FILE WANTED.DAT size=12 flags=0\n"
       "G GROUP @0 len=6 dim1=1/12(2,6)\n"
       "A SHORT @0 len=2 dim2=1/6(2,6)(3,2)\n",
       ""},
      {"decimals",
       "WANTED FILE\n RECORD\nA DECIMAL(4,2)\nB DECIMAL(16)\nC DECIMAL(5,6)\nD DECIMAL(7,2,1.5)\n"
       " .\n .\n",
       "FILE WANTED.DAT size=18 flags=0\nA DECIMAL @0 len=3 3,2\nB DECIMAL @3 len=8 15,0\n"
       "C DECIMAL @11 len=3 5,0\nD DECIMAL @14 len=4 5,2\n",
       "207@4/11 207@5/13"},
      {"strings by constant, picture, expression",
       "X EQUATE(20)\n"
       "WANTED FILE\n RECORD\nA STRING('AB' & 'CD')\nB STRING(@N6.2)\nC STRING(X)\n"
       "D STRING(2*(3+4))\nE STRING(@p##-##pb)\n .\n .\n",
       "FILE WANTED.DAT size=49 flags=0\nA STRING @0 len=4\nB PICTURE @4 len=6 pic=N6.2\n"
       "C STRING @10 len=20\nD STRING @30 len=14\nE PICTURE @44 len=5 pic=P##-##PB\n",
       ""},
      {"string errors",
       "WANTED FILE\n RECORD\nA STRING(256)\nB STRING(0)\nC STRING(-1)\nD STRING(@X9)\n"
       "E STRING('AB' 'CD')\nF STRING(5+Y)\nG BYTE\n .\n .\n",
       "FILE WANTED.DAT size=1 flags=0\nG BYTE @0 len=1\n",
       "35@3/10 36@4/10 37@5/10 47@6/10 37@7/15 6@8/11 177@8/12"},
      {"OVER shorter and long enough",
       "WANTED FILE\n RECORD\nA STRING(4)\nB LONG,OVER(A)\nC REAL,OVER(A)\nD BYTE\n .\n .\n",
       "FILE WANTED.DAT size=5 flags=0\nA STRING @0 len=4\nD BYTE @4 len=1\n", "W197@4/15 88@5/3"},
      {"OVER of an unknown name and of a key",
       "WANTED FILE\nK KEY(A)\n RECORD\nA LONG\nB LONG,OVER(Q)\nC LONG,OVER(K)\n .\n .\n",
       "FILE WANTED.DAT size=12 flags=0\nA LONG @0 len=4\nB LONG @4 len=4\nC LONG @8 len=4\n"
       "KEY K flags=40 len=4 parts=1\n",
       "87@5/13 1@6/13"},
      {"group over a field",
       "WANTED FILE\n RECORD\nA STRING(8)\nG GROUP,OVER(A)\nX LONG\nY LONG\n .\nB BYTE\n .\n .\n",
       "FILE WANTED.DAT size=9 flags=0\nA STRING @0 len=8\nB BYTE @8 len=1\n",
       "W197@4/16 W197@5/7 W197@6/7"},
      {"DIM messages",
       "WANTED FILE\n RECORD\nA LONG,DIM(0)\nB LONG,DIM(1,1,1,1,1)\nC LONG,DIM(X)\nD "
       "STRING(255),DIM(300)\n"
       "E BYTE,DIM(1,1,1)\n .\n .\n",
       "FILE WANTED.DAT size=268 flags=0\nA LONG @0 len=4\nB LONG @4 len=4 "
       "dim1=4/4(1,4)(1,4)(1,4)(1,4)\n"
       "C LONG @8 len=4\nD STRING @12 len=255\nE BYTE @267 len=1 dim2=3/1(1,1)(1,1)(1,1)\n",
       "58@3/12 60@3/13 59@4/20 58@5/12 60@5/13 61@6/22"},
      {"more than four subscripts in all",
       "WANTED FILE\n RECORD\nG GROUP,DIM(2,2)\nA LONG,DIM(2,2,2)\nB LONG\n .\n .\n .\n",
       "FILE WANTED.DAT size=16 flags=0\nG GROUP @0 len=4 dim1=2/16(2,8)(2,4)\n"
       "B LONG @0 len=4 dim2=0/4(2,8)(2,4)\n",
       "3@4/3"},
      {"key messages",
       "WANTED FILE,PRE(W)\nK KEY(A,G,Q,ARR),DUP\nK KEY(A)\nI INDEX(A),DUP\n KEY(A)\n"
       "L KEY()\nM KEY(A\n RECORD\nA LONG\nG GROUP\nB BYTE\n .\nARR LONG,DIM(2)\n .\n .\n",
       "FILE WANTED.DAT size=13 flags=0 pre=W\nW:A LONG @0 len=4\nW:G GROUP @4 len=1\n"
       "W:B BYTE @4 len=1\nW:ARR LONG @5 len=4 dim1=1/8(2,4)\nKEY K flags=50 len=5 parts=1,2,0,0\n"
       "KEY I flags=41 len=4 parts=1\n",
       "176@2/11 143@2/13 95@3/1 12@4/12 70@5/2 103@6/7 6@7/8"},
      {"statements out of place",
       "WANTED FILE\n RECORD\nA LONG\n .\nK KEY(A)\nM MEMO(10)\n RECORD\nX OWNER('A')\n"
       "LBL\n  FOO\n .\n",
       "", "97@5/3 97@6/3 96@7/2 53@8/3 94@10/3"},
      {"FILE without RECORD and missing period", "WANTED FILE\nK KEY(A)\nP PROCEDURE\n", "",
       "107@2/1 29@3/3 163@3/3"},
      {"FILE followed by PROCEDURE without its period",
       "WANTED FILE\n RECORD\nA LONG\nB STRING(3)\nP PROCEDURE\n CODE\n",
       "FILE WANTED.DAT size=7 flags=0\nA LONG @0 len=4\nB STRING @4 len=3\n", "163@5/3"},
      {"labels in a record", "WANTED FILE\n RECORD\nA LONG\nB\n .\n .\n",
       "FILE WANTED.DAT size=4 flags=0\nA LONG @0 len=4\n", "50@4/1"},
      {"invalid statement in a record and a group",
       "WANTED FILE\n RECORD\nA FOO\nX LONG\nG GROUP\nB BAR LONG\nC SHORT\n FOO\n .\n .\n .\n",
       "FILE WANTED.DAT size=6 flags=0\nX LONG @0 len=4\nG GROUP @4 len=2\nC SHORT @4 len=2\n",
       "109@3/3 7@3/3 7@6/3 51@8/2"},
      {"zero length structures", "WANTED FILE\n RECORD\nG GROUP\n .\n .\n .\n",
       "FILE WANTED.DAT size=1 flags=0\nG GROUP @0 len=1\n", "49@3/3"},
      {"key of 246 bytes",
       "WANTED FILE\nK KEY(A,B)\nL KEY(A)\n RECORD\nA STRING(200)\nB STRING(46)\n .\n .\n",
       "FILE WANTED.DAT size=246 flags=0\nA STRING @0 len=200\nB STRING @200 len=46\n"
       "KEY K flags=40 len=246 parts=1,2\nKEY L flags=40 len=200 parts=1\n",
       "23@2/1"},
      {"equates, SIZE and a self-referencing equate",
       "X EQUATE(X)\nN EQUATE(4)\nT EQUATE('ABC')\nWANTED FILE\n RECORD\nA STRING(N*5)\n"
       "B STRING(SIZE(A)),DIM(2)\nC STRING(SIZE(B)+SIZE(T))\nD STRING(SIZE(300)),DIM(SIZE(Y#))\n "
       ".\n .\n",
       "FILE WANTED.DAT size=111 flags=0\nA STRING @0 len=20\nB STRING @20 len=20 dim1=1/40(2,20)\n"
       "C STRING @60 len=43\nD STRING @103 len=2 dim2=1/8(4,2)\n",
       "178@1/10"},
      {"byte and numeric initial values",
       "WANTED FILE\n RECORD\nA BYTE(300)\nB BYTE('AB')\nC BYTE(1.5)\nD SHORT(40000)\n"
       "E LONG(X)\nF BYTE('A')\nG SHORT(-5)\nH REAL(1.5E3)\n .\n .\n",
       "FILE WANTED.DAT size=11 flags=0\nF BYTE @0 len=1\nG SHORT @1 len=2\nH REAL @3 len=8\n",
       "44@3/8 43@4/8 44@5/8 100@6/9 32@7/8"},
  };
  for (const Case& c : cases) {
    // The wanted label is the one of the FILE statement.
    std::string source = c.source;
    // The wanted label is the first word of the line that holds " FILE".
    size_t file = source.find(" FILE");
    // When that line is the first, rfind gives npos and npos + 1 wraps to 0, the start of the
    // text; in "strings by constant, picture, expression" it skips the EQUATE line and gives
    // "WANTED".
    std::string label = source.substr(source.rfind('\n', file) + 1);
    label = label.substr(0, label.find(' '));
    // compile returns 0 even when it reports messages, which are checked on their own below.
    ASSERT_EQ(compile_text(c.source, label), 0) << c.name;
    // An empty expected dump skips the dump and file_found checks, for sources where no FILE is
    // expected to be read.
    if (*c.tables) {
      EXPECT_TRUE(result_.file_found) << c.name;
      EXPECT_EQ(dump(tables_), c.tables) << c.name;
    }
    EXPECT_EQ(messages(), c.messages) << c.name;
  }
}

// Copies the three fixture sources into the temporary folder, then compiles each FILE label of
// that program from the same folder.
TEST_F(Declarations, RealisticProgramCompilesEveryFile) {
  for (const char* name : {"SHOP.TAL", "SHOPEQU.TAL", "SHOPFILE.TAL"}) {
    std::ifstream in(std::string(TVOR_FIXTURES) + "/compiler/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    write(name, text.str());
  }
  struct Case {
    const char* label;
    const char* ended_in;  // the file being read when the compile ended
    const char* tables;
  };
  const Case cases[] = {
      {"CUSTOMERS", "SHOP.TAL",
       "FILE CUSTOMER.DAT size=130 flags=a8 memo=NOTES:1000 pre=CUS\n"
       "CUS:NUMBER LONG @0 len=4\n"
       "CUS:LASTNAME STRING @4 len=20\n"
       "CUS:FIRSTNAME STRING @24 len=20\n"
       "CUS:ADDRESS GROUP @44 len=55\n"
       "CUS:STREET STRING @44 len=30\n"
       "CUS:CITY STRING @74 len=20\n"
       "CUS:ZIP PICTURE @94 len=5 pic=P#####P\n"
       "CUS:PHONE PICTURE @99 len=14 pic=P(###) ###-####P\n"
       "CUS:BALANCE DECIMAL @113 len=5 7,2\n"
       "CUS:SINCE LONG @118 len=4\n"
       "CUS:CREDIT REAL @122 len=8\n"
       "KEY BYNUMBER flags=60 len=4 parts=1\n"
       "KEY BYNAME flags=30 len=40 parts=2,3\n"},
      {"SUPPLIERS", "SHOPFILE.TAL",
       "FILE SUPPLY.DAT size=65 flags=0 pre=SUP\n"
       "SUP:CODE STRING @0 len=6\n"
       "SUP:NAME STRING @6 len=30\n"
       "SUP:CONTACT GROUP @36 len=28\n"
       "CON:PERSON STRING @36 len=20\n"
       "CON:PHONE PICTURE @56 len=8 pic=P###-####P\n"
       "SUP:TERMS BYTE @64 len=1\n"
       "KEY BYCODE flags=40 len=6 parts=1\n"},
      {"ORDERS", "SHOP.TAL",
       "FILE ORDERS.DTA size=225 flags=6 pre=ORD rec=ORDERREC owner=Shop\aKey/8\n"
       "ORD:NUMBER LONG @0 len=4\n"
       "ORD:CUSTOMER LONG @4 len=4\n"
       "ORD:DATE LONG @8 len=4\n"
       "ORD:STATUS BYTE @12 len=1\n"
       "ORD:LINES GROUP @13 len=16 dim1=1/192(12,16)\n"
       "ORD:PRODUCT STRING @13 len=10 dim2=0/10(12,16)\n"
       "ORD:QUANTITY SHORT @23 len=2 dim3=0/2(12,16)\n"
       "ORD:PRICE DECIMAL @25 len=4 5,2 dim4=0/4(12,16)\n"
       "ORD:TOTAL DECIMAL @205 len=6 9,2\n"
       "ORD:COMMENT STRING @211 len=14\n"
       "KEY BYNUMBER flags=40 len=4 parts=1\n"
       "KEY BYCUSTOMER flags=50 len=8 parts=2,3\n"},
      {"DAYORDERS", "SHOP.TAL",
       "FILE DAYORD.DAT size=17 flags=0 pre=DAY\n"
       "DAY:TIME LONG @0 len=4\n"
       "DAY:ORDERNO LONG @4 len=4\n"
       "DAY:AMOUNT DECIMAL @8 len=5 7,2\n"
       "DAY:FLAGS BYTE @13 len=1 dim1=1/4(4,1)\n"
       "KEY BYTIME flags=40 len=4 parts=1\n"},
      {"PRODUCTS", "SHOPFILE.TAL",
       "FILE PRODUCTS.DAT size=111 flags=40 pre=PRO\n"
       "PRO:CODE STRING @0 len=10\n"
       "PRO:DESCRIPTION STRING @10 len=40\n"
       "PRO:SUPPLIER STRING @50 len=6\n"
       "PRO:PRICE DECIMAL @56 len=5 7,2\n"
       "PRO:STOCK SHORT @61 len=2\n"
       "PRO:MONTHSALES LONG @63 len=4 dim1=1/48(12,4)\n"
       "KEY BYCODE flags=60 len=10 parts=1\n"
       "KEY BYSUPPLIER flags=41 len=16 parts=3,1\n"},
  };
  for (const Case& c : cases) {
    // Every FILE of the program must compile with no messages at all.
    ASSERT_EQ(compile_file("SHOP", c.label), 0) << c.label;
    EXPECT_TRUE(result_.file_found) << c.label;
    EXPECT_EQ(messages(), "") << c.label;
    // The summary names the file being read when the compile ended: SHOPFILE.TAL for SUPPLIERS and
    // PRODUCTS, and SHOP.TAL for the others.
    EXPECT_EQ(result_.summary, std::string("NO MESSAGES FOR ") + c.ended_in) << c.label;
    EXPECT_EQ(dump(tables_), c.tables) << c.label;
  }
  // Every FILE label of the program, in order, when none is wanted.
  ASSERT_EQ(compile_file("SHOP", "NONE"), 0);
  EXPECT_FALSE(result_.file_found);
  EXPECT_EQ(messages(), "");
  std::string labels;
  for (const std::string& l : read_file_labels(tables_)) labels += l + " ";
  EXPECT_EQ(labels, "CUSTOMERS SUPPLIERS ORDERS DAYORDERS PRODUCTS ");
}

}  // namespace
}  // namespace tvor
