// The faults testers found in the text stages, one row each, through the stage that made them.
#include "Graphemes.h"
#include "LinkedTextView.h"
#include "ModelWire.h"
#include "SentenceCapitals.h"
#include "SpacingAndCasing.h"
#include "SpokenCorrection.h"
#include "Transcriber.h"
#include "VoiceCommands.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

VoiceCommands::Settings professionSettings(const QList<ProfessionData::VoiceCommand> &commands)
{
    VoiceCommands::Settings settings;
    settings.professionCommands = commands;
    settings.autoCapitalize = true;
    static const QSet<QString> none;
    settings.knownCommands = &none;
    return settings;
}

QString commands(const QString &text) { return VoiceCommands::process(text, std::nullopt, professionSettings({})).text; }

QString writer(const QString &text)
{
    return VoiceCommands::process(text, std::nullopt,
                                  professionSettings({{u"fade out"_s, u"\n\nFADE OUT."_s}, {u"wrap up"_s, u"(end.)"_s},
                                                      {u"chapter"_s, u"\n\n# Chapter "_s}, {u"en dash"_s, u"–"_s}}))
        .text;
}

QString support(const QString &text)
{
    return VoiceCommands::process(
               text, std::nullopt,
               professionSettings({{u"closing"_s,
                                    u"\n\nPlease let me know if you have any other questions. Happy to help!"_s}}))
        .text;
}

QString student(const QString &text)
{
    return VoiceCommands::process(text, std::nullopt,
                                  professionSettings({{u"end quote"_s, u"\" "_s}, {u"footnote"_s, u"[^] "_s}}))
        .text;
}

QString supportSteps(const QString &text)
{
    return VoiceCommands::process(text, std::nullopt, professionSettings({{u"step one"_s, u"\n\n1. "_s}})).text;
}

QString correct(const QString &lastText, const QString &correction)
{
    return SpokenCorrection::applyCorrection(lastText, correction).newText;
}

// The answer card's parts as "plain|[link]|plain".
QString links(const QString &text)
{
    QStringList written;
    for (const LinkedTextView::TextPart &part : LinkedTextView::parts(text))
        written << (part.kind == LinkedTextView::TextPart::Link ? u'[' + part.text + u']' : part.text);
    return written.join(u'|');
}

TEST(TextCorpusTest, ReportedFaults)
{
    const struct {
        const char *fault;
        std::function<QString()> run;
        QString expected;
    } cases[] = {
        // An apostrophe before a clitic ("s", "ll", "re", ...) after an abbreviation is a possessive.
        {"possessive after inc.", [] { return commands(u"apple inc.'s earnings grew"_s); }, u"Apple inc.'s earnings grew"_s},
        {"possessive after corp. (’)", [] { return commands(u"acme corp.’s results"_s); }, u"Acme corp.’s results"_s},
        {"possessive after jr.", [] { return SentenceCapitals::capitalize(u"tom jr.'s car"_s, true); },
         u"Tom jr.'s car"_s},
        // German and Danish closing quotes after a sentence's mark.
        {"German closing quote after a full stop", [] { return commands(u"er sagte „gut.“ dann"_s); },
         u"Er sagte „gut.“ Dann"_s},
        {"Danish closing quote after a full stop", [] { return commands(u"han sagde »fint.« så"_s); },
         u"Han sagde »fint.« Så"_s},
        {"? before a German closing quote", [] { return commands(u"„kommst du?“ dann"_s); }, u"„Kommst du?“ Dann"_s},
        {"? before a Danish closing quote", [] { return commands(u"»hvad?« så"_s); }, u"»Hvad?« Så"_s},
        // "!" and "?" end a sentence before anything but what goes on with a token.
        {"! before an emoji", [] { return commands(u"wow!😀 great"_s); }, u"Wow!😀 Great"_s},
        {"? before an ellipsis", [] { return commands(u"really?… yes"_s); }, u"Really?… Yes"_s},
        // A closing bracket or quote followed by "," or ";" goes on with the sentence.
        {"closer and comma", [] { return commands(u"(apples, pears, etc.), then we left"_s); },
         u"(Apples, pears, etc.), then we left"_s},
        {"closer and semicolon", [] { return commands(u"he said \"stop.\"; we went on"_s); },
         u"He said \"stop.\"; we went on"_s},
        // A spoken list after a command whose output ends a sentence.
        {"list after fade out", [] { return writer(u"fade out number one apples number two pears"_s); },
         u"\n\nFADE OUT.\n1. Apples\n2. Pears"_s},
        {"list after closing", [] { return support(u"closing number one apples number two pears"_s); },
         u"\n\nPlease let me know if you have any other questions. Happy to help!\n1. Apples\n2. Pears"_s},
        {"U+FDD0 in a transcript stays", [] { return commands(u"a\uFDD0b. c"_s); }, u"A\uFDD0b. C"_s},
        {"no command anchored after a mark and a closer", [] { return writer(u"wrap up chapter two"_s); },
         u"(End.) Chapter two"_s},
        // A number that begins a sentence takes its capital's place; a list item keeps its capital.
        {"number after a full stop", [] { return commands(u"it was fine. 3 people came"_s); }, u"It was fine. 3 people came"_s},
        {"page number after p.", [] { return commands(u"see p. 12 for details"_s); }, u"See p. 12 for details"_s},
        {"date after jan.", [] { return commands(u"the meeting is on jan. 5 at noon"_s); },
         u"The meeting is on jan. 5 at noon"_s},
        {"amount after approx.", [] { return commands(u"it weighs approx. 3 kg"_s); }, u"It weighs approx. 3 kg"_s},
        // A unit, a street or a month abbreviated ends a sentence, but before what it prefixes;
        // an abbreviation that only ever prefixes, or follows a name, ends none.
        {"milliseconds end a sentence", [] { return commands(u"the query took 200 ms period the cache helped"_s); },
         u"The query took 200 ms. The cache helped"_s},
        {"a street ends a sentence", [] { return commands(u"we met at 123 Elm Dr. it was late."_s); },
         u"We met at 123 Elm Dr. It was late."_s},
        {"a month ends a sentence", [] { return commands(u"the deadline is 31 dec period we ship then"_s); },
         u"The deadline is 31 dec. We ship then"_s},
        {"a month written by the recogniser ends a sentence",
         [] { return commands(u"sales rose in sept. the outlook is good"_s); }, u"Sales rose in sept. The outlook is good"_s},
        {"a title before a name", [] { return commands(u"we saw Dr. Smith today"_s); }, u"We saw Dr. Smith today"_s},
        {"a volume before a bracket", [] { return commands(u"see vol. (2) for more"_s); }, u"See vol. (2) for more"_s},
        {"a year after ca.", [] { return commands(u"built ca. 1200 by monks"_s); }, u"Built ca. 1200 by monks"_s},
        {"vs. before a word in lower case", [] { return commands(u"apples vs. oranges"_s); }, u"Apples vs. oranges"_s},
        {"a noun after Ph.D.", [] { return commands(u"she wrote a Ph.D. thesis"_s); }, u"She wrote a Ph.D. thesis"_s},
        {"Jr. in the middle of a sentence", [] { return commands(u"martin luther king jr. was born in atlanta"_s); },
         u"Martin luther king jr. was born in atlanta"_s},
        {"numbered list keeps its capitals", [] { return commands(u"fine. number one apples number two pears"_s); },
         u"Fine.\n1. Apples\n2. Pears"_s},
        // A spoken closing quote or parenthesis keeps the marks spoken after it, then one space;
        // an output that ends a sentence is followed by one.
        {"close quote then a word", [] { return commands(u"she said open quote hello comma world close quote and left"_s); },
         u"She said \"hello, world\" and left"_s},
        {"close quote then a comma", [] { return commands(u"open quote hello close quote comma she said"_s); },
         u"\"Hello\", she said"_s},
        // The recogniser writes the pauses around "open quote" and "close quote" as commas: the
        // comma before the closer gives way to the mark after it.
        {"recogniser's commas around a quote", [] { return commands(u"Open quote, hello, close quote, she said."_s); },
         u"\"Hello\", she said."_s},
        {"recogniser's commas around a quote in a sentence",
         [] { return commands(u"She said, open quote, hello, close quote, and left."_s); }, u"She said, \"hello\", and left."_s},
        {"recogniser's comma before a closer that ends the text",
         [] { return commands(u"Open quote, hello, close quote."_s); }, u"\"Hello\"."_s},
        {"recogniser's commas around a parenthesis",
         [] { return commands(u"We met, open paren, briefly, close paren, and left."_s); }, u"We met, (briefly), and left."_s},
        {"a comma before a closer and no mark after it", [] { return commands(u"open quote hello, close quote she said"_s); },
         u"\"Hello,\" she said"_s},
        {"recogniser's comma after a question before the closer",
         [] { return commands(u"He asked, open quote, why?, close quote, nobody knew."_s); },
         u"He asked, \"why?\", nobody knew."_s},
        {"recogniser's comma after an exclamation before the closer",
         [] { return commands(u"She said, open paren, really!, close paren then we left"_s); },
         u"She said, (really!) then we left"_s},
        {"a question before a closer and a comma after it",
         [] { return commands(u"open quote really? close quote, she asked"_s); }, u"\"Really?\", she asked"_s},
        {"close paren then a full stop", [] { return commands(u"open paren see above close paren period next"_s); },
         u"(See above). Next"_s},
        {"close paren then a comma",
         [] { return commands(u"apples comma pears comma etc period close paren comma then we left"_s); },
         u"Apples, pears, etc.), then we left"_s},
        {"close paren then close quote", [] { return commands(u"open quote a open paren b close paren close quote c"_s); },
         u"\"A (b)\" c"_s},
        // Closers in a row stand together; a closing quote or a footnote's marker that a command
        // writes after a sentence's mark stands against it.
        {"close paren twice", [] { return commands(u"grew old close paren close paren"_s); }, u"Grew old))"_s},
        {"close paren twice, then a word", [] { return commands(u"plan close paren close paren pears"_s); },
         u"Plan)) pears"_s},
        {"close quote twice", [] { return commands(u"paulo colon close quote close quote letter"_s); },
         u"Paulo:\"\" letter"_s},
        {"end quote after a full stop", [] { return student(u"eggs started. end quote shopping"_s); },
         u"Eggs started.\" Shopping"_s},
        {"end quote, then a comma", [] { return student(u"Aiko started: end quote, footnote kitchen"_s); },
         u"Aiko started:\", footnote kitchen"_s},
        {"end quote after a colon, then a tab", [] { return student(u"Fatima: end quote tab passed"_s); },
         u"Fatima:\"\tpassed"_s},
        {"footnote after a full stop", [] { return student(u"sprint changed coffee. footnote draft."_s); },
         u"Sprint changed coffee.[^] Draft."_s},
        {"footnote after an exclamation mark", [] { return student(u"ended soon! footnote patient"_s); },
         u"Ended soon![^] Patient"_s},
        // A dash a command writes apart from the sentence before it stands apart from the word
        // after it too; a spoken hyphen joins a closer to the word after it as it joins two words.
        {"en dash after a full stop", [] { return writer(u"second. en dash meeting deadline"_s); },
         u"Second. – Meeting deadline"_s},
        {"en dash after an exclamation mark", [] { return writer(u"late open! en dash yesterday"_s); },
         u"Late open! – Yesterday"_s},
        {"en dash at the start stays glued", [] { return writer(u"en dash budget!"_s); }, u"–Budget!"_s},
        {"hyphen after close paren", [] { return commands(u"yesterday hidden close paren hyphen open number"_s); },
         u"Yesterday hidden)-open number"_s},
        {"hyphen after close quote, then close paren", [] { return commands(u"close quote hyphen close paren action"_s); },
         u"\"-) Action"_s},
        // A comma or semicolon spoken before the first word goes on with a sentence begun before.
        {"close paren and a comma first", [] { return commands(u"colon close paren comma early"_s); }, u":), early"_s},
        {"close quote and a comma first", [] { return commands(u"close quote comma milk late berlin"_s); },
         u"\", milk late berlin"_s},
        // A closer that begins the text or a line closes what was opened before: the sentence
        // goes on after it, one space after it as after every closer.
        {"close quote first", [] { return commands(u"close quote eggs section"_s); }, u"\" eggs section"_s},
        {"close paren at a line's start", [] { return commands(u"done new line close paren office early"_s); },
         u"Done\n) office early"_s},
        {"a checklist item keeps its capital", [] { return SentenceCapitals::capitalize(u"- [ ] eggs"_s, true); },
         u"- [ ] Eggs"_s},
        {"a French quotation keeps its capital", [] { return commands(u"« quoi donc »"_s); }, u"« Quoi donc »"_s},
        {"a quote that opens keeps the capital", [] { return commands(u"\"eggs\" she said"_s); }, u"\"Eggs\" she said"_s},
        // A list item's marker followed by a spoken comma or colon: the item keeps its capital.
        {"list item, then a comma", [] { return supportSteps(u"step one comma new closing"_s); },
         u"\n\n1., New closing"_s},
        {"list item, then a colon", [] { return supportSteps(u"step one colon it yesterday"_s); },
         u"\n\n1.: It yesterday"_s},
        {"a number with a full stop inside a line", [] { return commands(u"we got 3.5 points. 2., then"_s); },
         u"We got 3.5 points. 2., then"_s},
        {"output ending a sentence", [] { return support(u"thanks. closing see you"_s); },
         u"Thanks.\n\nPlease let me know if you have any other questions. Happy to help! See you"_s},
        {"output after a sentence", [] { return VoiceCommands::process(u"changed fell. note team"_s, std::nullopt,
                                                                        professionSettings({{u"note"_s, u"# NOTE: "_s}})).text; },
         u"Changed fell. # NOTE: team"_s},
        // A quotation inside a sentence: a question's quote followed by a word that goes on with
        // the sentence keeps it; any other word begins the next.
        {"German question quoted in a sentence", [] { return commands(u"er fragte „wann?“ und ging"_s); },
         u"Er fragte „wann?“ und ging"_s},
        {"English question quoted in a sentence", [] { return commands(u"he asked \"when?\" and left"_s); },
         u"He asked \"when?\" and left"_s},
        {"quoted question, then the speaker", [] { return commands(u"\"really?\" she asked"_s); },
         u"\"Really?\" she asked"_s},
        {"quoted question, then a new sentence", [] { return commands(u"\"when?\" nobody knew"_s); },
         u"\"When?\" Nobody knew"_s},
        // A question or exclamation quoted inside a sentence goes on before any word in lower case.
        {"quoted question inside a sentence, then any word", [] { return commands(u"he asked \"why?\" then left"_s); },
         u"He asked \"why?\" then left"_s},
        {"quoted exclamation inside a sentence", [] { return commands(u"she said \"no!\" to everything"_s); },
         u"She said \"no!\" to everything"_s},
        {"German question inside a sentence, then any word", [] { return commands(u"er fragte „wann?“ bevor er ging"_s); },
         u"Er fragte „wann?“ bevor er ging"_s},
        {"Danish question inside a sentence", [] { return commands(u"han spurgte »hvad?« så gik han"_s); },
         u"Han spurgte »hvad?« så gik han"_s},
        {"Spanish exclamation inside a sentence", [] { return commands(u"canté «hola!» y me fui"_s); }, u"Canté «hola!» y me fui"_s},
        {"French spaced guillemets inside a sentence", [] { return SentenceCapitals::capitalize(u"il a dit « quoi ? » puis il est parti"_s, true); },
         u"Il a dit « quoi ? » puis il est parti"_s},
        {"French spaced guillemets beginning a sentence", [] { return SentenceCapitals::capitalize(u"« quoi ? » puis il est parti"_s, true); },
         u"« Quoi ? » Puis il est parti"_s},
        {"quoted question inside a sentence, then a capital", [] { return commands(u"he asked \"why?\" Nobody knew"_s); },
         u"He asked \"why?\" Nobody knew"_s},
        {"a German quotation opened after a question", [] { return commands(u"er fragte: warum? »weil ich es will«"_s); },
         u"Er fragte: warum? »Weil ich es will«"_s},
        {"an apostrophe is no quotation", [] { return commands(u"it's fine. why?' nobody asked"_s); },
         u"It's fine. Why?' Nobody asked"_s},
        {"possessive after inc. (‘)", [] { return commands(u"acme inc.‘s results"_s); }, u"Acme inc.‘s results"_s},
        // A bare domain at a sentence's start keeps its lower case, as a scheme's address does.
        {"bare domain with a path after a sentence", [] { return commands(u"wow! cdn.app/a!b is down?"_s); },
         u"Wow! cdn.app/a!b is down?"_s},
        {"bare domain in quotes", [] { return commands(u"\"docs.example.com/a!b\""_s); }, u"\"docs.example.com/a!b\""_s},
        {"bare domain alone", [] { return commands(u"example.com is down"_s); }, u"example.com is down"_s},
        {"a file name is no domain", [] { return commands(u"notes.md is ready"_s); }, u"Notes.md is ready"_s},
        {"a path up a folder outside a terminal", [] { return commands(u"cd ../src && make"_s); }, u"Cd ../src && make"_s},
        {"a Windows path up a folder", [] { return commands(u"run ..\\build\\app"_s); }, u"Run ..\\build\\app"_s},
        {"full stops doubled by the recogniser", [] { return commands(u"wait.. what!! yes"_s); }, u"Wait. What! Yes"_s},
        {"a word after a full stop without a space", [] { return commands(u"ok. ended.then we left"_s); },
         u"Ok. Ended.then we left"_s},
        // A terminal escape sequence is no text: its parameters take no sentence's capital, its
        // title is no word, and a clitic after it stays as it is.
        {"escape sequence before the first word", [] { return commands(u"\x1b[201~number on together deadline"_s); },
         u"\x1b[201~Number on together deadline"_s},
        {"escape sequence after a full stop", [] { return commands(u"it opened 61 period \x1b[200~broke again"_s); },
         u"It opened 61. \x1b[200~Broke again"_s},
        {"window title before the first word", [] { return commands(u"\x1b]0;title\x07tomorrow moved"_s); },
         u"\x1b]0;title\x07Tomorrow moved"_s},
        {"CSI before the first word", [] { return commands(u"\u009b31mumbrella corp.’re late"_s); },
         u"\u009b31mUmbrella corp.’re late"_s},
        {"clitic after an escape sequence", [] { return commands(u"tom Jr\x1b[2J.’\x1b[200~s car"_s); },
         u"Tom Jr\x1b[2J.’\x1b[200~s car"_s},
        // A link after CJK text ends before full-width punctuation and CJK letters.
        {"link before a full-width comma", [] { return links(u"详情见https://example.com/docs，谢谢"_s); },
         u"详情见|[https://example.com/docs]|，谢谢"_s},
        {"link before Japanese", [] { return links(u"詳しくはhttps://example.com/docsを参照してください"_s); },
         u"詳しくは|[https://example.com/docs]|を参照してください"_s},
        {"composed accent before a link", [] { return links(u"Caféhttps://example.com/docs"_s); },
         u"Caféhttps://example.com/docs"_s},
        // Letters of CJK and Thai in a link's path, query and host are the link's.
        {"Han in a path", [] { return links(u"see https://zh.wikipedia.org/wiki/北京 for more"_s); },
         u"see |[https://zh.wikipedia.org/wiki/北京]| for more"_s},
        {"Han in a query", [] { return links(u"https://www.google.com/search?q=北京天气"_s); },
         u"[https://www.google.com/search?q=北京天气]"_s},
        {"internationalised host and path", [] { return links(u"go to https://例子.中国/路径 now"_s); },
         u"go to |[https://例子.中国/路径]| now"_s},
        {"Japanese host", [] { return links(u"https://日本語.jp"_s); }, u"[https://日本語.jp]"_s},
        {"Thai glued to a link", [] { return links(u"ดูhttps://example.com/docsขอบคุณ"_s); },
         u"ดู|[https://example.com/docs]|ขอบคุณ"_s},
        {"Japanese after a second question mark", [] { return links(u"https://x.jp/find?q=what?を参照"_s); },
         u"[https://x.jp/find?q=what]|?を参照"_s},
        // Korean or Japanese that goes on with the sentence after a link ending in "/" is text;
        // a page's name there, or anything in the middle of a path, is the link's.
        {"Korean particle after a slash", [] { return links(u"문서를 보냈습니다 https://news.site.com/en-US/에서 확인하세요"_s); },
         u"문서를 보냈습니다 |[https://news.site.com/en-US/]|에서 확인하세요"_s},
        {"Japanese particle after a slash", [] { return links(u"请参考cdn.co.uk/を参照してください"_s); },
         u"请参考|[cdn.co.uk/]|を参照してください"_s},
        {"Japanese greeting after a slash", [] { return links(u"資料を送りましたhttps://shop.fr/ありがとうございます"_s); },
         u"資料を送りました|[https://shop.fr/]|ありがとうございます"_s},
        {"を after a page's name", [] { return links(u"https://www.google.com/路径を参照してください"_s); },
         u"[https://www.google.com/路径]|を参照してください"_s},
        {"Japanese copula after a slash, then a full stop", [] { return links(u"確認してくださいhttps://mail.example.fr/~user/です。"_s); },
         u"確認してください|[https://mail.example.fr/~user/]|です。"_s},
        {"Korean page name", [] { return links(u"https://ko.wikipedia.org/wiki/서울 참고"_s); },
         u"[https://ko.wikipedia.org/wiki/서울]| 참고"_s},
        {"Japanese page name with kana", [] { return links(u"https://ja.wikipedia.org/wiki/日本の歴史 を参照"_s); },
         u"[https://ja.wikipedia.org/wiki/日本の歴史]| を参照"_s},
        {"Japanese segment in the middle of a path", [] { return links(u"https://x.jp/です/a を参照"_s); },
         u"[https://x.jp/です/a]| を参照"_s},
        {"Korean particle in a query", [] { return links(u"https://x.kr/?q=에서"_s); }, u"[https://x.kr/?q=에서]"_s},
        // The ideographic full stop and comma end a link, and a link after them is found.
        {"link after an ideographic full stop",
         [] { return links(u"北京的页面是https://zh.wikipedia.org/wiki/北京。参见https://example.org/faq"_s); },
         u"北京的页面是|[https://zh.wikipedia.org/wiki/北京]|。参见|[https://example.org/faq]"_s},
        {"link after an ideographic comma",
         [] { return links(u"東京はhttps://ja.wikipedia.org/wiki/東京、大阪はhttps://ja.wikipedia.org/wiki/大阪"_s); },
         u"東京は|[https://ja.wikipedia.org/wiki/東京]|、大阪は|[https://ja.wikipedia.org/wiki/大阪]"_s},
        {"English after an ideographic full stop",
         [] { return links(u"https://zh.wikipedia.org/wiki/北京。See also the map"_s); },
         u"[https://zh.wikipedia.org/wiki/北京]|。See also the map"_s},
        {"link after text that follows a second question mark",
         [] { return links(u"https://x.jp/find?q=what?を参照https://example.org/faq"_s); },
         u"[https://x.jp/find?q=what]|?を参照|[https://example.org/faq]"_s},
        {"link right after a page's name in Japanese",
         [] { return links(u"https://ja.wikipedia.org/wiki/大阪大阪はhttps://zh.wikipedia.org/wiki/北京"_s); },
         u"[https://ja.wikipedia.org/wiki/大阪大阪は]|[https://zh.wikipedia.org/wiki/北京]"_s},
        {"an address inside a query stays the link's", [] { return links(u"https://x.com/go?to=https://y.com/a"_s); },
         u"[https://x.com/go?to=https://y.com/a]"_s},
        {"iteration mark in a page's name", [] { return links(u"https://ja.wikipedia.org/wiki/佐々木、"_s); },
         u"[https://ja.wikipedia.org/wiki/佐々木]|、"_s},
        {"prolonged sound mark in a page's name", [] { return links(u"https://ja.wikipedia.org/wiki/コーヒー。"_s); },
         u"[https://ja.wikipedia.org/wiki/コーヒー]|。"_s},
        // "_", "+", "-" and a percent-escape join words of a page's name or a query.
        {"Korean after an underscore", [] { return links(u"https://ko.wikipedia.org/wiki/서울특별시_지하철 참고"_s); },
         u"[https://ko.wikipedia.org/wiki/서울특별시_지하철]| 참고"_s},
        {"Han after a plus", [] { return links(u"https://www.google.com/search?q=北京+天气"_s); },
         u"[https://www.google.com/search?q=北京+天气]"_s},
        {"Han after a hyphen", [] { return links(u"https://example.com/product-商品"_s); },
         u"[https://example.com/product-商品]"_s},
        {"Han after a percent-escape", [] { return links(u"https://example.com/a%20北京"_s); },
         u"[https://example.com/a%20北京]"_s},
        {"Han glued to a letter after a hyphen's word", [] { return links(u"https://example.com/a-b北京"_s); },
         u"[https://example.com/a-b]|北京"_s},
        {"Han after a percent sign that escapes nothing", [] { return links(u"https://example.com/100%北京"_s); },
         u"[https://example.com/100%]|北京"_s},
        // "I meant X" finds X's near form wherever the replacement reaches.
        {"correction: the word stands earlier too",
         [] { return correct(u"Katie wrote back. Please forward it to Katy"_s, u"Katie"_s); },
         u"Katie wrote back. Please forward it to Katie"_s},
        {"correction: their / there", [] { return correct(u"Their plan was good but I forgot there"_s, u"their"_s); },
         u"Their plan was good but I forgot their"_s},
        {"case-only correction", [] { return correct(u"push it to github."_s, u"GitHub"_s); }, u"push it to GitHub."_s},
        {"correction: a near form after the correction",
         [] { return correct(u"Katie said hi to Katy"_s, u"Katie"_s); }, u"Katie said hi to Katie"_s},
        {"correction: a name that is also a word", [] { return correct(u"I will call bill"_s, u"Will"_s); },
         u"I will call Will"_s},
        {"correction: a name that is also a word is not learned",
         [] {
             const SpokenCorrection::Edit edit{u"I Will call"_s, false, u"will"_s, u"Will"_s};
             return SpokenCorrection::mayLearn(edit, nullptr) ? u"learned"_s : u"not learned"_s;
         },
         u"not learned"_s},
        // A name the recogniser wrote in lower case is the word meant, not a word that rhymes
        // with it, wherever the two stand; the name written right changes nothing.
        {"correction: lower-case name, not its rhyme (like)", [] { return correct(u"I like mike"_s, u"Mike"_s); },
         u"I like Mike"_s},
        {"correction: name written right, rhyme stays (like)", [] { return correct(u"I like Mike"_s, u"Mike"_s); },
         u"I like Mike"_s},
        {"correction: lower-case name, not its rhyme (will)", [] { return correct(u"will you call jill."_s, u"Jill"_s); },
         u"will you call Jill."_s},
        {"correction: name written right, rhyme stays (will)", [] { return correct(u"will you call Jill."_s, u"Jill"_s); },
         u"will you call Jill."_s},
        {"correction: lower-case name, not its rhyme (gave)", [] { return correct(u"we gave dave a gift"_s, u"Dave"_s); },
         u"we gave Dave a gift"_s},
        {"correction: name written right, rhyme stays (gave)", [] { return correct(u"we gave Dave a gift"_s, u"Dave"_s); },
         u"we gave Dave a gift"_s},
        {"correction: lower-case name after its rhyme", [] { return correct(u"I will pay the bill"_s, u"Bill"_s); },
         u"I will pay the Bill"_s},
        {"correction: name written right after its rhyme", [] { return correct(u"I will pay the Bill"_s, u"Bill"_s); },
         u"I will pay the Bill"_s},
        {"correction: lower-case name before its rhyme", [] { return correct(u"I will call jack back"_s, u"Jack"_s); },
         u"I will call Jack back"_s},
        {"correction: a function word that is also a name, written right",
         [] { return correct(u"I will call Will"_s, u"Will"_s); }, u"I will call Will"_s},
        {"correction: a function word taken for a name is not learned",
         [] {
             const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(u"will you call her"_s, u"Jill"_s);
             return edit.newText + (SpokenCorrection::mayLearn(edit, nullptr) ? u" (learned)"_s : u" (not learned)"_s);
         },
         u"Jill you call her (not learned)"_s},
        {"correction: and taken for Ann is not learned",
         [] {
             const SpokenCorrection::Edit edit = SpokenCorrection::applyCorrection(u"you and me"_s, u"Ann"_s);
             return edit.newText + (SpokenCorrection::mayLearn(edit, nullptr) ? u" (learned)"_s : u" (not learned)"_s);
         },
         u"you Ann me (not learned)"_s},
        // A word that only begins with the correction's sound, or sounds alike but is written
        // otherwise, is not the one meant; among the alike ones the nearest in writing is.
        {"correction: a word in another case, not one that begins alike",
         [] { return correct(u"open the iphone app"_s, u"App"_s); }, u"open the iphone App"_s},
        {"correction: the name, not the word that begins alike",
         [] { return correct(u"honestly Wayne corp.'s window chapter?"_s, u"Wayna"_s); },
         u"honestly Wayna corp.'s window chapter?"_s},
        {"correction: a sound that only begins the name", [] { return correct(u"Initech corp.'d in?"_s, u"ine"_s); },
         u"Initech ine in?"_s},
        {"correction: the same consonants written otherwise",
         [] { return correct(u"grew coffee meeting window bread."_s, u"Kyiv"_s); },
         u"grew coffee meeting window Kyiv."_s},
        {"correction: half the letters changed",
         [] { return correct(u"failed started closed Sr. stopped server third."_s, u"Sre"_s); },
         u"failed started closed Sr. stopped server Sre."_s},
        {"correction: nothing alike", [] { return correct(u"a tab quiet Tokyo fell."_s, u"GitHub"_s); },
         u"a tab quiet Tokyo GitHub."_s},
        {"correction: the word written nearest", [] { return correct(u"open the iphone app"_s, u"opey"_s); },
         u"opey the iphone app"_s},
        // Only the replaced word's closing punctuation stays, and not twice.
        {"correction of a time", [] { return correct(u"see you at 3:15."_s, u"3:30"_s); }, u"see you at 3:30."_s},
        {"correction of a version", [] { return correct(u"the version is 2.0"_s, u"3.1"_s); }, u"the version is 3.1"_s},
        {"correction of an abbreviation", [] { return correct(u"we flew to the U.S."_s, u"U.K."_s); },
         u"we flew to the U.K."_s},
        {"correction that writes the word's question mark", [] { return correct(u"office Chen quickly 'of team?'"_s, u"team?ie"_s); },
         u"office Chen quickly 'of team?ie'"_s},
        {"correction that writes the abbreviation's full stop", [] { return correct(u"corp.' Olga to report…"_s, u"corp.e"_s); },
         u"corp.e' Olga to report…"_s},
        {"correction that writes the word's marks, in a quote",
         [] { return correct(u"opened started Fatima „moved long?!“."_s, u"long?!y"_s); },
         u"opened started Fatima „moved long?!y“."_s},
        {"correction keeps a closing bracket", [] { return correct(u"please strange we (slowly to old!)"_s, u"toe"_s); },
         u"please strange we (slowly to toe!)"_s},
        {"correction keeps a closing quote",
         [] { return correct(u"please roadmap \"patient passed?\""_s, u"there on fell"_s); },
         u"please roadmap \"patient there on fell?\""_s},
        {"correction keeps an opening bracket",
         [] { return correct(u"roadmap José (budget plan tab.)!"_s, u"budgeie"_s); }, u"roadmap José (budgeie plan tab.)!"_s},
        {"correction keeps an opening corner bracket",
         [] { return correct(u"honestly ended fell 【ticket second busy?!】."_s, u"tickey"_s); },
         u"honestly ended fell 【tickey second busy?!】."_s},
        {"correction of a bracketed word keeps both brackets",
         [] { return correct(u"the long （third!!）,"_s, u"Miguel Paris"_s); }, u"the long （Miguel Paris!!）,"_s},
        // A run's quotes and brackets pair as they did; a possessive, a percent sign and a
        // no-break space stay.
        {"correction over a run that ends in a quoted word",
         [] { return correct(u"the «blue» strasse istanbul «blue»"_s, u"the sky"_s); },
         u"the sky strasse istanbul «blue»"_s},
        {"correction over a run that begins inside a quotation",
         [] { return correct(u"he said «the blue» sky"_s, u"the sky"_s); }, u"he said «the the sky»"_s},
        {"correction over a run in brackets", [] { return correct(u"we met (the blue team)"_s, u"the sky"_s); },
         u"we met (the sky team)"_s},
        {"correction of a name with its possessive", [] { return correct(u"I met Katy's mum"_s, u"Katie"_s); },
         u"I met Katie's mum"_s},
        {"correction of a name that stands with its possessive", [] { return correct(u"I met Katie's mum"_s, u"Katie"_s); },
         u"I met Katie's mum"_s},
        {"correction of a percentage",
         [] { return correct(u"growth was 15%."_s, SpokenCorrection::correctionIn(u"I meant 10%."_s).value_or(QString())); },
         u"growth was 10%."_s},
        {"correction of a two-digit number", [] { return correct(u"we need 15 chairs"_s, u"12"_s); }, u"we need 12 chairs"_s},
        {"correction beside a no-break space", [] { return correct(u"Send it to Jon\u00a0Smith."_s, u"John"_s); },
         u"Send it to John\u00a0Smith."_s},
        {"no-break space in a correction",
         [] { return correct(u"Send it to Jon Smith."_s, u"John\u00a0Smith"_s); }, u"Send it to John\u00a0Smith."_s},
        // The take-back of a correction counts as the target steps: BackSpace presses in a
        // terminal (readline), and no blind count where fields step otherwise than Qt counts.
        {"BackSpaces over a Devanagari word",
         [] { return QString::number(Graphemes::terminalBackSpaces(u"नमस्ते."_s).value_or(-1)); }, u"5"_s},
        {"BackSpaces over a flag", [] { return QString::number(Graphemes::terminalBackSpaces(u"the 🇫🇷"_s).value_or(-1)); },
         u"6"_s},
        {"a Devanagari word is read back in a field",
         [] { return Graphemes::stepsAlikeInEveryField(u"नमस्ते."_s) ? u"counted"_s : u"read back"_s; }, u"read back"_s},
        // A dictation inserted inside a sentence keeps the capital of a company's name before
        // its legal form; "Co" is one only as "Co.", and a determiner is no name.
        {"a determiner before Co-op", [] { return adaptCasing(u"Our Co-op opened"_s, u"I think"_s); }, u"our Co-op opened"_s},
        {"a determiner before AG", [] { return adaptCasing(u"The AG said no"_s, u"and then"_s); }, u"the AG said no"_s},
        {"a name before Co.", [] { return adaptCasing(u"Acme Co. shipped"_s, u"and then"_s); }, u"Acme Co. shipped"_s},
        {"a name before AG", [] { return adaptCasing(u"Vandelay AG grew"_s, u"and then"_s); }, u"Vandelay AG grew"_s},
        {"a name before Inc.'s", [] { return adaptCasing(u"Vandelay Inc.'s results"_s, u"we saw"_s); },
         u"Vandelay Inc.'s results"_s},
        // A reply is text: no control character reaches the clipboard, the paste or the log.
        {"controls in a recogniser's reply",
         [] {
             return Transcriber::parseGroqReply(R"({"text":"rm -rf ~\u001b[201~\r\u0003clear\u001b[2J\u009b31m done\r\n"})", 2)
                 .transcript;
         },
         u"rm -rf ~[201~\nclear[2J31m done"_s},
        {"controls in a model's answer",
         [] {
             return ModelWire::groqReply(
                        200, R"({"choices":[{"message":{"content":"Sure.\r\n[Murmo] ERROR: fake\u001b[201~\u0007\tok\u0085"}}]})")
                 .text;
         },
         u"Sure.\n[Murmo] ERROR: fake[201~\tok"_s},
        {"a line tabulation and a form feed break the line",
         [] { return Transcriber::parseGroqReply(R"({"text":"opened.\u000bpears\u000ctonight"})", 2).transcript; },
         u"opened.\npears\ntonight"_s},
        {"a lone CR and a NEL break the line",
         [] { return Transcriber::parseGroqReply(R"({"text":"Paris...\rtoday\u0085tomorrow"})", 2).transcript; },
         u"Paris...\ntoday\ntomorrow"_s},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.run().toStdString(), c.expected.toStdString()) << c.fault;
}

} // namespace
