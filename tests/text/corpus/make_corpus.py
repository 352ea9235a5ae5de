#!/usr/bin/env python3
"""Makes the corpus of dictations that TextCorpusTest runs every text stage over.

Run once; its output is checked in and never made again, so that a change of an output is
always a change of the code, never of the input. The generator is kept to show how the cases
were made and to make a corpus of another size for a benchmark by hand:

    python3 tests/text/corpus/make_corpus.py [--seed N] [--out FOLDER]

The kinds added later were appended once, after the first cases, in batches each made from a
seed of its own; a run appends the batches not in the file yet:

    python3 tests/text/corpus/make_corpus.py --append

Writes FOLDER/cases.jsonl (one case a line: "id", "kind", "text", and where the case needs them
"last" (the previous insertion a correction works on), "before" (the text before the cursor),
"next" (the next chunk's transcript), "answer" (a language model's answer to "text"),
"profession" and "app" (the focused application's identifier)) and FOLDER/fixtures.json (the
vocabulary, snippets, command names and word lists the stages are given).
"""

import argparse
import json
import os
import random
import re

SEED = 20251215

# ---------------------------------------------------------------------------------------------
# Word pools

NAMES = ["Katie", "Kathy", "John", "Jon", "Priya", "Siobhan", "Miguel", "Chen", "Aiko", "Olga",
         "Ahmed", "Fatima", "Lars", "Søren", "Jürgen", "Zoë", "Renée", "José", "Paris", "London",
         "Berlin", "Tokyo", "Kyiv", "São Paulo", "Zürich", "O'Brien", "McDonald", "Jean-Luc"]
ORGS = ["Apple", "Acme", "Globex", "Initech", "Umbrella", "Stark", "Wayne", "Hooli", "Vandelay",
        "Cyberdyne", "Tyrell", "Soylent"]
ORG_SUFFIXES = ["Inc.", "inc.", "Corp.", "corp.", "Ltd.", "Co.", "LLC", "GmbH", "S.A.", "plc"]
ABBREVIATIONS = ["e.g.", "i.e.", "etc.", "vs.", "approx.", "Dr.", "Mr.", "Mrs.", "Ms.", "Jr.",
                 "jr.", "Sr.", "St.", "No.", "U.S.", "U.K.", "a.m.", "p.m.", "Ph.D.", "cf.",
                 "Fig.", "Vol.", "Prof."]
NOUNS = ["report", "meeting", "budget", "deadline", "invoice", "draft", "release", "patient",
         "contract", "cluster", "server", "ticket", "chapter", "scene", "sprint", "roadmap",
         "earnings", "results", "plan", "team", "office", "garden", "kitchen", "letter",
         "apples", "pears", "eggs", "milk", "bread", "coffee", "weather", "window", "period",
         "comma", "colon", "dash", "tab", "number", "note", "section"]
VERBS = ["grew", "fell", "arrived", "slipped", "changed", "shipped", "broke", "started",
         "ended", "moved", "improved", "failed", "passed", "stopped", "opened", "closed"]
ADJECTIVES = ["quick", "late", "final", "new", "old", "long", "short", "strange", "quiet",
              "busy", "small", "large", "early", "second", "third", "open", "hidden"]
ADVERBS = ["today", "yesterday", "again", "quickly", "slowly", "later", "now", "soon",
           "together", "tomorrow", "tonight", "there", "here"]
STARTERS = ["so", "then", "and", "but", "well", "also", "please", "maybe", "after that",
            "in the end", "honestly", "okay", "yes", "no", "really", "wow", "great", "thanks"]
CONNECTORS = [", then", ", and", "; then", ", but", " so", " because", ", which", ": then"]
TLDS = ["com", "org", "net", "io", "dev", "de", "co.uk", "fr", "jp", "app", "ai", "xyz"]
HOSTS = ["example", "docs.example", "mail.example", "shop", "news.site", "x", "a-b", "my-site",
         "wiki.project", "api.service", "cdn", "git"]
PATHS = ["", "/", "/docs", "/a/b", "/find?q=abc", "/path/to/page.html", "/x?y=1&z=2",
         "/wiki/Foo_(bar)", "/a!b", "/?q=what?", "/docs#intro", "/en-US/", "/~user/",
         "/search?q=hello+world", "/a.b.c", "/v1.2/notes"]

EMOJI = ["😀", "🎉", "👍", "👍🏽", "🇫🇷", "🇩🇪", "🇯🇵", "❤️", "👨‍👩‍👧", "🏳️‍🌈", "✅", "🔥", "🙂",
         "😂", "🚀", "☕", "✓", "★", "🤷‍♀️", "👋"]

CHINESE = ["详情见", "请参考", "谢谢", "你好", "我们明天开会", "这个问题很复杂", "项目进展顺利",
           "请尽快回复", "会议改到下午三点", "文件已经上传", "他说", "好的"]
JAPANESE = ["を参照してください", "詳しくは", "ありがとうございます", "こんにちは", "明日の会議",
            "資料を送りました", "よろしくお願いします", "東京", "確認してください", "です"]
KOREAN = ["감사합니다", "자세한 내용은", "에서 확인하세요", "안녕하세요", "회의는 내일입니다",
          "문서를 보냈습니다"]
ARABIC = ["مرحبا", "شكرا جزيلا", "الاجتماع غدا", "هل أنت بخير", "التقرير جاهز", "انظر",
          "في الساعة الثالثة"]
HEBREW = ["שלום", "תודה רבה", "הפגישה מחר", "מה שלומך", "הדוח מוכן", "ראה"]
DEVANAGARI = ["नमस्ते", "धन्यवाद", "क्षमा करें", "कृपया", "मैं ठीक हूँ", "स्वागत है", "श्री",
              "हिन्दी", "ज्ञान", "त्रुटि"]
THAI = ["สวัสดี", "ขอบคุณ", "ดู", "ครับ", "ค่ะ", "ประชุมพรุ่งนี้"]
GERMAN = ["kommst du", "das ist gut", "wirklich", "genau", "er sagte", "wann", "Grüße aus Köln",
          "Straße", "Mädchen", "schön"]
DANISH = ["hvad", "han spurgte", "det er fint", "hvornår", "søndag", "på gensyn"]
FRENCH = ["quoi", "vraiment", "c'est ça", "il a dit", "où", "déjà vu", "café", "à bientôt"]
SPANISH = ["qué tal", "de verdad", "hola", "mañana", "señor", "por favor"]

# Quotes and brackets of several languages: (opening, closing).
QUOTES = [('"', '"'), ("'", "'"), ("“", "”"), ("‘", "’"), ("„", "“"), ("‚", "‘"), ("»", "«"),
          ("«", "»"), ("« ", " »"), ("›", "‹"), ("”", "”"), ("「", "」"), ("『", "』"), ("(", ")"),
          ("[", "]"), ("{", "}"), ("（", "）"), ("【", "】"), ("〈", "〉"), ("《", "》")]

SENTENCE_MARKS = [".", "!", "?", "?!", "...", "…", "!!"]

# The spoken commands built in.
BUILT_IN = ["new paragraph", "new line", "next line", "exclamation mark", "exclamation point",
            "question mark", "full stop", "period", "comma", "colon", "semicolon", "dash",
            "hyphen", "open quote", "close quote", "open paren", "close paren", "ellipsis", "tab"]
EDIT_COMMANDS = ["delete that", "undo that", "select all", "copy that"]
NUMBER_WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                "seventeen", "eighteen", "nineteen", "twenty", "thirty", "forty", "fifty"]

PROFESSION_COMMANDS = {
    "doctor": ["subjective", "objective", "assessment", "plan", "prescription", "vitals",
               "diagnosis", "history"],
    "lawyer": ["new clause", "whereas", "therefore", "hereinafter", "section", "article",
               "provided that", "witness"],
    "developer": ["code block", "end block", "to do", "fix me", "note", "hack", "returns",
                  "arrow"],
    "writer": ["em dash", "en dash", "interior", "exterior", "cut to", "fade in", "fade out",
               "chapter"],
    "student": ["cite", "end quote", "block quote", "introduction", "conclusion", "methodology",
                "references", "footnote"],
    "executive": ["action item", "decision", "next steps", "agenda", "takeaway", "update",
                  "blocker", "owner"],
    "support": ["greeting", "closing", "step one", "step two", "step three", "step four",
                "workaround", "escalate"],
    "pm": ["user story", "acceptance criteria", "requirement", "priority", "context",
           "open question", "decision", "action item"],
    "datascience": ["hypothesis", "finding", "methodology", "results", "code block",
                    "end block", "note", "to do"],
    "designer": ["component", "states", "spacing", "behavior", "annotation", "feedback",
                 "variant", "accessibility"],
}

CORRECTION_OPENINGS = ["no i meant ", "i meant ", "i said ", "fix that to ", "correct that to ",
                       "change that to ", "replace with "]

CODE = ["a!=b", "a !== b", "foo?.bar", "x?y:z", "if(!done)", "arr[i].x", "obj.method()",
        "!important", "a?b", "what?!", "user@host", "std::vector<int>", "x => x * 2",
        "git commit -m \"fix it\"", "ls -la ~/Documents", "npm install --save-dev eslint",
        "sudo apt-get install -y curl", "kubectl get pods -n prod", "cd ../src && make",
        "grep -rn \"TODO\" .", "python3 -m venv .venv", "docker run --rm -it ubuntu bash",
        "echo $HOME", "f(x)!", "int main() { return 0; }", "a.b.c", "v1.2.3", "3.14",
        "1,000.50", "10%", "$5.99", "#hashtag", "@mention", "C:\\Users\\me", "/usr/bin/env",
        "README.md", "setup.py", "main.rs", "config.json", "e.g", "i.e.", "U.S.A.", "x.io/a!b",
        "example.com/find?q=abc", "who?what", "yes!no", "a?.b?.c", "!!x", "?:", "re.match(r'\\d+')"]
APPS = ["org.gnome.Terminal", "xterm", "code", "org.kde.konsole", "gedit", "firefox",
        "com.jetbrains.pycharm", "kitty", "libreoffice-writer", "thunderbird"]

CONTROLS = ["\x1b", "\x1b[201~", "\x1b[2J", "\r", "\x03", "\x07", "\x08", "\x00", "\x7f",
            "\x85", "\x9b", "\x9b31m", "\x1b]0;title\x07", "\x0c", "\x1b[200~", "\r\n", "\x0b"]


# Characters written as \u escapes in the data files, so that every line is one case in any
# reader: controls (Python escapes those below U+0020 itself), line and paragraph separators,
# noncharacters.
ESCAPED = re.compile("[\x7f-\x9f\u2028\u2029\ufdd0-\ufdef\ufffe\uffff]")


def json_line(value):
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    return ESCAPED.sub(lambda m: "\\u%04x" % ord(m.group()), text)


def pick(rng, pool):
    return pool[rng.randrange(len(pool))]


def maybe(rng, p):
    return rng.random() < p


# ---------------------------------------------------------------------------------------------
# Pieces

def word(rng):
    r = rng.random()
    if r < 0.35:
        return pick(rng, NOUNS)
    if r < 0.55:
        return pick(rng, VERBS)
    if r < 0.7:
        return pick(rng, ADJECTIVES)
    if r < 0.8:
        return pick(rng, ADVERBS)
    if r < 0.9:
        return pick(rng, NAMES)
    return pick(rng, ["the", "a", "of", "to", "in", "on", "we", "it", "is", "was", "they", "I"])


def phrase(rng, lo=2, hi=7):
    return " ".join(word(rng) for _ in range(rng.randint(lo, hi)))


def org(rng):
    return pick(rng, ORGS) + " " + pick(rng, ORG_SUFFIXES)


def possessive(rng):
    apostrophe = pick(rng, ["'", "’"])
    base = pick(rng, [org(rng).lower(), org(rng), pick(rng, NAMES), pick(rng, ["jr.", "Jr.",
                     "corp.", "inc.", "St.", "Dr."])])
    return base + apostrophe + pick(rng, ["s", "s", "", "d", "ll", "re"])


def number(rng):
    return pick(rng, [str(rng.randint(0, 100)), "%d.%d" % (rng.randint(0, 99), rng.randint(0, 99)),
                      "{:,}".format(rng.randint(1000, 10 ** 7)), "%d%%" % rng.randint(1, 100),
                      "$%d.%02d" % (rng.randint(1, 999), rng.randint(0, 99)),
                      "%d:%02d" % (rng.randint(1, 12), rng.randint(0, 59)),
                      pick(rng, NUMBER_WORDS), "No. %d" % rng.randint(1, 9), "3.5", "v2.0"])


def url(rng):
    r = rng.random()
    host = pick(rng, HOSTS) + "." + pick(rng, TLDS)
    path = pick(rng, PATHS)
    if r < 0.45:
        return pick(rng, ["https://", "http://"]) + host + path
    if r < 0.6:
        return "www." + host + path
    if r < 0.8:
        return host + path
    if r < 0.9:
        return pick(rng, ["kim", "a.b", "first.last", "x_y", "support"]) + "@" + host
    return "mailto:" + pick(rng, ["kim", "a.b"]) + "@" + host


def quoted(rng, inner):
    opening, closing = pick(rng, QUOTES)
    return opening + inner + closing


def sentence(rng):
    parts = []
    if maybe(rng, 0.3):
        parts.append(pick(rng, STARTERS))
    r = rng.random()
    if r < 0.2:
        parts.append(org(rng) + "'s " + pick(rng, NOUNS) + " " + pick(rng, VERBS))
    elif r < 0.35:
        parts.append(possessive(rng) + " " + phrase(rng, 1, 4))
    elif r < 0.5:
        parts.append(phrase(rng) + " " + pick(rng, ABBREVIATIONS) + " " + phrase(rng, 1, 4))
    elif r < 0.6:
        parts.append(phrase(rng, 1, 4) + " " + number(rng) + " " + phrase(rng, 1, 3))
    elif r < 0.7:
        parts.append(phrase(rng, 1, 3) + " " + quoted(rng, phrase(rng, 1, 4) + pick(rng, SENTENCE_MARKS + ["", ""])))
    elif r < 0.8:
        parts.append(phrase(rng, 1, 3) + " (" + phrase(rng, 1, 4) + pick(rng, [", etc.", ".", "!", "?", "", " e.g."]) + ")")
    else:
        parts.append(phrase(rng))
    text = " ".join(parts)
    return text + pick(rng, SENTENCE_MARKS + [".", ".", ".", "", ","])


def joiner(rng):
    return pick(rng, [" ", " ", " ", "  ", "\n", " ", "", "\t"])


def prose(rng):
    count = rng.randint(1, 4)
    out = sentence(rng)
    for _ in range(count - 1):
        out += joiner(rng) + sentence(rng)
    return out


# ---------------------------------------------------------------------------------------------
# Kinds of cases

def case_prose(rng):
    case = {"text": prose(rng)}
    if maybe(rng, 0.25):
        case["before"] = pick(rng, ["", "Dear team,", "Done.", "Hello\n", "we met ", "Really?",
                                    "(", "It was", "Note: ", "I think", "» ", "foo@", "1."])
    return case


def case_abbreviation(rng):
    a = pick(rng, ABBREVIATIONS + [org(rng), org(rng).lower()])
    tail = pick(rng, ["'s " + phrase(rng, 1, 3), "’s " + phrase(rng, 1, 3), ") " + phrase(rng, 1, 3),
                      "), " + phrase(rng, 1, 3), "); " + phrase(rng, 1, 3), "\" " + phrase(rng, 1, 3),
                      "\", " + phrase(rng, 1, 3), "” " + phrase(rng, 1, 3), " " + phrase(rng, 1, 3),
                      ", " + phrase(rng, 1, 3), "' " + phrase(rng, 1, 3), "’ " + phrase(rng, 1, 3),
                      "'" + phrase(rng, 1, 3), ")" + phrase(rng, 1, 3)])
    head = pick(rng, ["", "(", "\"", "“", "‘", "'"])
    return {"text": phrase(rng, 1, 4) + " " + head + phrase(rng, 0, 2) + (" " if maybe(rng, 0.5) else "") + a + tail}


def case_quotes(rng):
    pool = pick(rng, [GERMAN, DANISH, FRENCH, SPANISH, CHINESE, JAPANESE, NOUNS])
    inner = " ".join(pick(rng, pool) for _ in range(rng.randint(1, 3)))
    mark = pick(rng, SENTENCE_MARKS + ["", ","])
    after = pick(rng, [" " + pick(rng, pool), pick(rng, pool), ", " + pick(rng, pool), "; " + pick(rng, pool),
                       ". " + pick(rng, pool), "", " " + phrase(rng, 1, 3), "—" + pick(rng, pool)])
    if pool is SPANISH and maybe(rng, 0.5):
        text = pick(rng, ["¿", "¡"]) + inner + pick(rng, ["?", "!"]) + after
    else:
        text = quoted(rng, inner + mark) + after
    before = pick(rng, ["", phrase(rng, 1, 3) + " ", pick(rng, pool) + " ", pick(rng, pool)])
    return {"text": before + text}


def case_address(rng):
    around = pick(rng, [
        lambda u: "see " + u + " for details",
        lambda u: "visit " + u + ".",
        lambda u: "(" + u + ")",
        lambda u: "read " + u + ", then " + phrase(rng, 1, 3),
        lambda u: "\"" + u + "\"",
        lambda u: pick(rng, CHINESE) + u + pick(rng, ["，谢谢", "。", "を参照してください", "）", "」", " 谢谢"]),
        lambda u: pick(rng, JAPANESE) + u + pick(rng, JAPANESE),
        lambda u: pick(rng, KOREAN) + " " + u + pick(rng, ["에서 확인하세요", "。", " "]),
        lambda u: pick(rng, THAI) + u + " " + pick(rng, THAI),
        lambda u: pick(rng, DEVANAGARI) + u + " " + pick(rng, DEVANAGARI),
        lambda u: pick(rng, ["Read", "Café", "Cafe\u0301", "docs:", "2", "x"]) + u,
        lambda u: u + pick(rng, ["!", "?", "!😀 great", "?… yes", "! wow", ".)", "),", "…", "”"]),
        lambda u: "wow! " + u + " is down? " + phrase(rng, 1, 3),
        lambda u: u + " " + url(rng) + " " + url(rng),
    ])
    return {"text": around(url(rng))}


def case_code(rng):
    text = pick(rng, [
        lambda: pick(rng, CODE),
        lambda: phrase(rng, 1, 3) + " " + pick(rng, CODE) + " " + phrase(rng, 1, 3),
        lambda: pick(rng, CODE) + pick(rng, [".", "!", "?", ""]) + " " + phrase(rng, 1, 3),
        lambda: "the check " + pick(rng, CODE) + " returns " + pick(rng, ["true", "false", "null"]) + ".",
        lambda: pick(rng, ["git", "ls", "grep", "docker", "npm", "kubectl", "sudo"]) + " " + phrase(rng, 1, 3),
    ])()
    case = {"text": text}
    if maybe(rng, 0.5):
        case["app"] = pick(rng, APPS)
    return case


def case_cjk(rng):
    r = rng.random()
    if r < 0.3:
        text = "".join(pick(rng, ["「" + pick(rng, CHINESE) + ".」", pick(rng, CHINESE) + ".",
                                   "「" + pick(rng, JAPANESE) + "。」", pick(rng, JAPANESE) + "。",
                                   "（" + pick(rng, CHINESE) + "）", pick(rng, CHINESE) + "，"])
                       for _ in range(rng.randint(2, 6)))
    elif r < 0.6:
        text = pick(rng, CHINESE) + pick(rng, ["", " ", "，"]) + pick(rng, CHINESE) + pick(rng, ["。", "！", "？", ".", "!", "?"]) \
            + pick(rng, ["", " "]) + pick(rng, [pick(rng, CHINESE), phrase(rng, 1, 3), "ok", url(rng)])
    elif r < 0.8:
        text = " ".join(pick(rng, KOREAN) for _ in range(rng.randint(1, 3))) + pick(rng, [".", "!", "?", ""]) \
            + " " + phrase(rng, 1, 3)
    else:
        text = phrase(rng, 1, 3) + " " + pick(rng, JAPANESE) + pick(rng, [".", "。", "", "!"]) + " " + phrase(rng, 1, 3)
    return {"text": text}


def case_rtl(rng):
    pool = pick(rng, [ARABIC, HEBREW])
    text = " ".join(pick(rng, pool) for _ in range(rng.randint(1, 3)))
    text += pick(rng, [".", "؟", "?", "!", "،", ""]) + " " + pick(rng, [pick(rng, pool), phrase(rng, 1, 3),
                                                                         number(rng), url(rng), "(" + pick(rng, pool) + ")"])
    if maybe(rng, 0.3):
        text = phrase(rng, 1, 3) + " " + text
    return {"text": text}


def case_indic(rng):
    pool = pick(rng, [DEVANAGARI, THAI])
    text = " ".join(pick(rng, pool) for _ in range(rng.randint(1, 3)))
    text += pick(rng, [".", "।", "!", "?", ""]) + " " + pick(rng, [pick(rng, pool), phrase(rng, 1, 3), number(rng)])
    if maybe(rng, 0.4):
        text = pick(rng, ["I would like ", "she said ", "the word ", "we wrote "]) + text
    return {"text": text}


def case_emoji(rng):
    e = pick(rng, EMOJI)
    text = pick(rng, [
        lambda: pick(rng, STARTERS) + pick(rng, ["!", "?", "."]) + e + " " + phrase(rng, 1, 3),
        lambda: phrase(rng, 1, 3) + " " + e + " " + phrase(rng, 1, 3),
        lambda: e + " " + phrase(rng, 1, 3) + pick(rng, [".", "!", "?"]) + " " + e,
        lambda: "the " + e + pick(rng, [".", "", "!"]) + " " + phrase(rng, 0, 2),
        lambda: phrase(rng, 1, 3) + pick(rng, ["!", "?"]) + e + e + " " + phrase(rng, 1, 3),
    ])()
    return {"text": text}


def spoken_words(rng, commands, lo=3, hi=10):
    out = []
    for _ in range(rng.randint(lo, hi)):
        if maybe(rng, 0.3):
            out.append(pick(rng, commands))
        else:
            out.append(word(rng).lower() if maybe(rng, 0.8) else word(rng))
    return " ".join(out)


def numbered_list(rng):
    start = rng.randint(0, 5) if maybe(rng, 0.3) else 1
    items = rng.randint(1, 4)
    numerals = [NUMBER_WORDS[start + i] if maybe(rng, 0.7) and start + i < len(NUMBER_WORDS) else str(start + i)
                for i in range(items)]
    if maybe(rng, 0.15):
        rng.shuffle(numerals)
    body = " ".join("number " + n + pick(rng, ["", "", ".", ",", ":", " period"]) + " " + phrase(rng, 1, 3)
                    for n in numerals)
    lead = pick(rng, ["", "shopping list colon ", "steps: ", phrase(rng, 1, 3) + " ", phrase(rng, 1, 3) + ". ",
                      "the end full stop ", "I have a "])
    return lead + body


def case_spoken(rng):
    r = rng.random()
    if r < 0.08:
        text = pick(rng, EDIT_COMMANDS)
        text = pick(rng, [text, text.capitalize() + ".", " " + text + " ", text + "!", text + " please", text.upper()])
    elif r < 0.4:
        text = numbered_list(rng)
    else:
        text = spoken_words(rng, BUILT_IN)
    return {"text": text}


def case_profession(rng):
    profession = pick(rng, list(PROFESSION_COMMANDS))
    commands = PROFESSION_COMMANDS[profession]
    r = rng.random()
    if r < 0.15:
        text = pick(rng, commands)
        text = pick(rng, [text, text.capitalize() + ".", text + ".", " " + text])
    elif r < 0.45:
        parts = []
        for _ in range(rng.randint(1, 4)):
            parts.append(pick(rng, [pick(rng, commands), phrase(rng, 1, 4), pick(rng, commands) + " " + phrase(rng, 1, 3)])
                         + pick(rng, [". ", " ", "! ", "? ", ": ", ", ", " period ", " new line "]))
        text = "".join(parts).strip()
    elif r < 0.65:
        text = phrase(rng, 1, 3) + ". " + pick(rng, commands) + " " + numbered_list(rng)
    else:
        text = spoken_words(rng, commands + BUILT_IN)
    return {"text": text, "profession": profession}


def correction_last(rng):
    r = rng.random()
    if r < 0.15:
        return "I would like " + pick(rng, DEVANAGARI) + pick(rng, [".", "", "!"])
    if r < 0.25:
        return pick(rng, ["I like the ", "the ", "we flew to ", "flag "]) + pick(rng, EMOJI) + pick(rng, ["", ".", " " + phrase(rng, 1, 2)])
    if r < 0.35:
        return phrase(rng, 3, 6) + pick(rng, [".", "", "!"]) + " " + phrase(rng, 2, 6) + pick(rng, [".", ""])
    if r < 0.45:
        return pick(rng, ["I use github", "push it to github.", "open the iphone app", "ask katie"])
    if r < 0.55:
        return pick(rng, CHINESE) + pick(rng, ["。", ""]) + " " + phrase(rng, 1, 3)
    return sentence(rng)


def case_correction(rng):
    last = correction_last(rng)
    words = [w for w in last.split(" ") if w]
    r = rng.random()
    if r < 0.3 and words:
        # A near form of one of its words.
        target = pick(rng, words).strip(".,!?;:")
        correction = target[:-1] + pick(rng, ["y", "ie", "e", "a"]) if len(target) > 2 else target + "e"
    elif r < 0.4 and words:
        target = pick(rng, words).strip(".,!?;:")
        correction = pick(rng, [target.capitalize(), target.upper(), target.lower(), "GitHub", "iPhone", "Katie"])
    elif r < 0.55:
        correction = pick(rng, NAMES + ["hello", "Paris", "their", "there", "tomorrow", "John Smith",
                                        "New York", "Kubernetes", "pear", "blue"])
    elif r < 0.65:
        correction = phrase(rng, 2, 3)
    elif r < 0.75:
        correction = phrase(rng, 4, 6)
    elif r < 0.85:
        correction = pick(rng, NAMES) + "\u00a0" + pick(rng, NAMES)
    else:
        correction = pick(rng, DEVANAGARI + EMOJI + CHINESE + ["Zoë", "Søren", "Cafe\u0301", "Café"])
    opening = pick(rng, CORRECTION_OPENINGS)
    opening = pick(rng, [opening, opening.capitalize(), opening.upper(), "No, " + opening, "\"" + opening.capitalize()])
    text = opening + correction + pick(rng, ["", ".", "!", "\"", "?", "..."])
    return {"text": text, "last": last}


LABELS = ["Polished text:", "polished:", "Output:", "Result:", "Here is the polished text:",
          "Here's the text:", "Corrected text:", "Cleaned text:", "Revised text:", "Edited text:"]
REASONING = ["I'm going to", "I will", "Since ", "However,", "Given the", "Without more context",
             "Assuming ", "speech recognition", "custom terms", "vocabulary", "doesn't match"]
REFUSALS = ["I can't help with that.", "I cannot do this.", "As an AI, I won't.", "I'm unable to.",
            "That violates the content policy."]


def case_answer(rng):
    dictation = prose(rng)
    answer = pick(rng, [
        lambda: pick(rng, LABELS) + pick(rng, [" ", "\n", ""]) + dictation,
        lambda: "\"" + dictation + "\"",
        lambda: "\n".join([pick(rng, REASONING) + " " + phrase(rng, 2, 5), pick(rng, REASONING) + " " + phrase(rng, 2, 5), dictation]),
        lambda: pick(rng, REFUSALS) + " " + phrase(rng, 0, 8),
        lambda: dictation,
        lambda: "  " + dictation + "\n\n",
        lambda: pick(rng, LABELS) + " \"" + dictation + "\"",
        lambda: "“" + dictation + "”",
        lambda: dictation + pick(rng, CONTROLS) + phrase(rng, 1, 3),
    ])()
    return {"text": dictation, "answer": answer}


def case_chunks(rng):
    first = phrase(rng, 3, 8)
    words = first.split(" ")
    r = rng.random()
    if r < 0.4:
        k = rng.randint(1, min(4, len(words)))
        overlap = words[-k:]
        if maybe(rng, 0.3):
            overlap = [w.capitalize() for w in overlap]
        second = " ".join(overlap) + pick(rng, [" ", ", ", ". "]) + phrase(rng, 1, 5)
    elif r < 0.6:
        cut = words[-1]
        first = " ".join(words[:-1] + [cut[: max(1, len(cut) // 2)]])
        second = cut + " " + phrase(rng, 1, 4)
    else:
        second = phrase(rng, 1, 6)
    first += pick(rng, ["", ".", ",", " "])
    return {"text": first, "next": second}


def case_controls(rng):
    text = prose(rng)
    for _ in range(rng.randint(1, 3)):
        at = rng.randint(0, len(text))
        text = text[:at] + pick(rng, CONTROLS) + text[at:]
    return {"text": text}


def case_hostile(rng):
    unit = pick(rng, ["a.)", "a.\"", "a.’", "「你好.」", "x.)y", "e.g.)", "!)", "?\"", ".)", "a. ", "a.a.",
                      "https://e.com/a ", "a@b.io ", "www.x.io/", "number one ", "comma ", " ", "\n", "\t",
                      "\u00a0", "x", "😀", "🇫🇷", "क्ष", "e\u0301", "'s", ".",
                      "\ufdd0", "\u200d"])
    text = unit * rng.randint(20, 120)
    if maybe(rng, 0.5):
        text = phrase(rng, 1, 3) + " " + text + " " + phrase(rng, 1, 3)
    return {"text": text}


def case_fixture_hits(rng, fixtures):
    variants = [v for entry in fixtures["vocabulary"] for v in entry["variants"]]
    triggers = [s["trigger"] for s in fixtures["snippets"]]
    r = rng.random()
    if r < 0.25:
        text = pick(rng, triggers)
        text = pick(rng, [text, text.capitalize() + ".", " " + text.upper() + " ", text + "!"])
    else:
        v = pick(rng, variants)
        v = pick(rng, [v, v.capitalize(), v.upper(), v + "'s", v.replace(" ", ", ")])
        text = pick(rng, ["", phrase(rng, 1, 3) + " "]) + v + pick(rng, ["", ".", " " + phrase(rng, 1, 3)])
    return {"text": text}


KINDS = [
    ("prose", case_prose, 4000),
    ("abbreviation", case_abbreviation, 2500),
    ("quotes", case_quotes, 2500),
    ("address", case_address, 2500),
    ("code", case_code, 2000),
    ("cjk", case_cjk, 1800),
    ("rtl", case_rtl, 800),
    ("indic", case_indic, 700),
    ("emoji", case_emoji, 1000),
    ("spoken", case_spoken, 3000),
    ("profession", case_profession, 2200),
    ("correction", case_correction, 2000),
    ("answer", case_answer, 800),
    ("chunks", case_chunks, 700),
    ("controls", case_controls, 500),
    ("hostile", case_hostile, 200),
    ("fixtures", None, 600),
]

FIXTURES = {
    # Vocabulary entries: a word and its spoken variants.
    "vocabulary": [
        {"word": "Kubernetes", "variants": ["cooper netties", "kuber nettis"]},
        {"word": "kubectl", "variants": ["cube control", "kube cuddle"]},
        {"word": "GitHub", "variants": ["git hub", "github"]},
        {"word": "Katie", "variants": ["katy"]},
        {"word": "New York", "variants": ["new york"]},
        {"word": "York", "variants": ["york"]},
        {"word": "Gate 7", "variants": ["gate seven"]},
        {"word": "eLearning", "variants": ["e learning"]},
        {"word": "Søren", "variants": ["soren", "sören"]},
        {"word": "naïve", "variants": ["naive"]},
    ],
    "snippets": [
        {"trigger": "my address", "body": "221B Baker Street, London"},
        {"trigger": "sign off", "body": "Best regards,\nKim"},
        {"trigger": "calendly link", "body": "https://example.com/kim/30min"},
    ],
    # Command names a shell line may begin with.
    "commands": ["git", "ls", "grep", "docker", "npm", "kubectl", "cd", "python3", "make", "echo",
                 "sudo", "apt-get", "curl"],
    # The word list the name test and the casing read: ordinary words in lower case, names with
    # their capital.
    "words": ["the", "a", "we", "it", "report", "meeting", "plan", "apple", "bill", "Bill", "Paris",
              "London", "Berlin", "Tokyo", "Apple", "Microsoft", "will", "hope", "turkey", "Turkey",
              "new", "york"],
    "givenNames": ["Katie", "Kathy", "John", "Priya", "Siobhan", "Miguel", "Aiko", "Olga"],
}


# ---------------------------------------------------------------------------------------------
# Kinds added later (--append): what people dictate most that the first cases lacked. They are
# appended after the cases made first, from a seed of their own, and the cases before them are
# never made again.

ADDED_SEED = 20261216

MONTHS = ["jan.", "feb.", "mar.", "apr.", "aug.", "sept.", "oct.", "nov.", "dec.", "Jan.", "Dec."]
NUMBER_ABBREVIATIONS = ["p.", "pp.", "fig.", "Fig.", "No.", "no.", "vol.", "approx.", "ca.", "ch.",
                        "sec.", "art.", "para.", "ref.", "est."]
UNITS = ["kg", "km", "people", "dollars", "items", "minutes", "percent", "pages", "euros", "days"]


def case_numbers(rng):
    """A sentence that begins with a number, and numbers after abbreviations."""
    r = rng.random()
    numeral = pick(rng, [str(rng.randint(1, 99)), "%d.%d" % (rng.randint(1, 9), rng.randint(0, 9)),
                         "{:,}".format(rng.randint(1000, 99999)), "$%d" % rng.randint(2, 500),
                         "%d%%" % rng.randint(1, 99), "%d:%02d" % (rng.randint(1, 12), rng.randint(0, 59))])
    if r < 0.3:
        text = sentence(rng) + " " + numeral + " " + pick(rng, UNITS) + " " + phrase(rng, 1, 4)
    elif r < 0.5:
        text = phrase(rng, 1, 4) + " on " + pick(rng, MONTHS) + " " + str(rng.randint(1, 31)) + " " + phrase(rng, 1, 3)
    elif r < 0.8:
        text = phrase(rng, 1, 4) + " " + pick(rng, NUMBER_ABBREVIATIONS) + " " + numeral + " " + phrase(rng, 1, 3)
    else:
        text = numeral + " " + pick(rng, UNITS) + " " + phrase(rng, 1, 4) + pick(rng, [".", " period", "", "!"])
    return {"text": text.lower() if maybe(rng, 0.6) else text}


def case_closers(rng):
    """Spoken closing quotes and parentheses followed by punctuation and more words."""
    opening, closing = pick(rng, [("open quote", "close quote"), ("open paren", "close paren")])
    inner = phrase(rng, 1, 4).lower() + pick(rng, ["", "", " comma " + phrase(rng, 1, 2).lower(), " period",
                                                   " question mark", " exclamation mark", " etc period"])
    after = pick(rng, ["", " comma", " period", " question mark", " semicolon", " colon", " exclamation mark",
                       " new line", " close paren", " close quote"])
    lead = pick(rng, ["", phrase(rng, 1, 3).lower() + " ", "she said ", "he asked ", "see "])
    tail = pick(rng, ["", " " + phrase(rng, 1, 4).lower(), " and left", " she said", " then we left"])
    return {"text": lead + opening + " " + inner + " " + closing + after + tail}


IRI_HOSTS = ["zh.wikipedia.org", "ja.wikipedia.org", "例子.中国", "日本語.jp", "한국어.kr", "ตัวอย่าง.ไทย",
             "www.google.com", "example.com", "news.example.jp"]
IRI_PATHS = ["/wiki/北京", "/wiki/東京", "/search?q=北京天气", "/路径", "/검색?q=서울", "/หน้า", "/#概要",
             "/a?x=1&y=東京", "", "/", "/docs"]


def case_iri(rng):
    """Links with non-Latin paths and hosts, among text of those languages and of English."""
    link = "https://" + pick(rng, IRI_HOSTS) + pick(rng, IRI_PATHS)
    before = pick(rng, ["see ", "详情见", "詳しくは", "자세한 내용은 ", "ดู", "Link: ", ""])
    after = pick(rng, [" for more", "，谢谢", "。", " を参照", "を参照してください", "谢谢", "ขอบคุณ", ".", ")", ""])
    return {"text": before + link + after}


def case_clitics(rng):
    """The clitics 've, 'm and 't after an abbreviation."""
    base = pick(rng, ["Inc.", "inc.", "Corp.", "corp.", "Jr.", "jr.", "Dr.", "Co.", "Ltd.", "U.S.", "etc."])
    apostrophe = pick(rng, ["'", "’", "‘"])
    clitic = pick(rng, ["ve", "m", "t", "s"])
    text = phrase(rng, 1, 3).lower() + " " + pick(rng, ORGS).lower() + " " + base + apostrophe + clitic + " " + phrase(rng, 1, 4)
    return {"text": text}


def case_thai_link(rng):
    """Thai written right before or after a link."""
    host = pick(rng, HOSTS) + "." + pick(rng, TLDS)
    path = pick(rng, ["", "/docs", "/a/b", "/x?y=1", "/หน้า", "/?q=ทดสอบ"])
    text = pick(rng, ["ดู", "", "ขอบคุณ "]) + pick(rng, ["https://", "http://", "www."]) + host + path
    return {"text": text + pick(rng, ["ขอบคุณ", "ครับ", " ค่ะ", "", "。", "?"])}


ADDED_KINDS = [
    ("numbers", case_numbers, 300),
    ("closers", case_closers, 300),
    ("iri", case_iri, 200),
    ("clitics", case_clitics, 100),
    ("thai-link", case_thai_link, 100),
]


# The second batch: what testers found beside the first mends. A name in lower case beside a
# word that rhymes with it and "I meant <Name>"; links in CJK text before and after "。" and "、",
# two in one text; the abbreviations that are units, streets or months at a sentence's end and
# before what they prefix; the recogniser's commas around spoken quotes.

# Names and a word of the same length that rhymes with each (the first letter differs).
RHYMES = [("mike", ["like", "hike"]), ("jill", ["will", "fill", "hill"]), ("dave", ["gave", "save", "have"]),
          ("bill", ["will", "fill", "till"]), ("jack", ["back", "pack", "track"]), ("kate", ["late", "date"]),
          ("mark", ["park", "dark"]), ("nick", ["pick", "quick"]), ("jane", ["lane", "cane"]),
          ("dean", ["mean", "lean"]), ("ross", ["boss", "toss"]), ("joan", ["loan", "moan"]),
          ("jake", ["make", "take"]), ("luke", ["duke"]), ("tony", ["pony"]), ("rose", ["nose", "those"]),
          ("will", ["bill", "fill"]), ("may", ["say", "day"]), ("ray", ["day", "say"]), ("dan", ["can", "man"])]
RHYME_LINES = ["I {r} {n}", "{r} you call {n}.", "we {r} {n} a gift", "I will call {n} {r}", "tell {n} to {r} it",
               "{n} said {r} soon", "so {r} it with {n}!", "the {r} was for {n}", "ask {n} about the {r}"]


def case_rhyme_correction(rng):
    """A name written in lower case, in upper case or not at all (a pronoun in its place) beside a
    word that rhymes with it, and "I meant <Name>"."""
    name, rhymes = pick(rng, RHYMES)
    rhyme = pick(rng, rhymes)
    written = pick(rng, [name, name, name.capitalize(), pick(rng, ["her", "them"])])
    last = pick(rng, RHYME_LINES).format(r=rhyme, n=written)
    opening = pick(rng, ["I meant ", "i meant ", "No, I meant ", "I said "])
    return {"text": opening + name.capitalize() + pick(rng, ["", ".", "!"]), "last": last}


CJK_PAGES = ["https://zh.wikipedia.org/wiki/北京", "https://ja.wikipedia.org/wiki/東京", "https://ja.wikipedia.org/wiki/大阪",
             "https://ko.wikipedia.org/wiki/서울특별시_지하철", "https://www.google.com/search?q=北京+天气",
             "https://example.com/product-商品", "https://example.org/faq", "https://example.com/a%20北京",
             "https://ja.wikipedia.org/wiki/佐々木", "https://ja.wikipedia.org/wiki/コーヒー", "example.org/docs",
             "https://x.jp/find?q=what?を参照"]
CJK_MARKS = ["。", "、", "，", "！", "？", "」", ""]


def case_cjk_links(rng):
    """One or two links in Chinese, Japanese or Korean text, each before "。", "、" or another mark."""
    text = pick(rng, CHINESE + JAPANESE + KOREAN + ["See ", ""]) + pick(rng, CJK_PAGES) + pick(rng, CJK_MARKS)
    if maybe(rng, 0.7):
        text += pick(rng, CHINESE + JAPANESE + KOREAN + ["See also the map", "参见", "大阪は"]) + pick(rng, CJK_PAGES)
        text += pick(rng, CJK_MARKS + [" for more", "谢谢"])
    return {"text": text}


UNIT_ENDS = ["the query took {n} ms", "latency rose to {n} ms", "we met at {n} Elm Dr", "she lives on {n} Oak dr",
             "the deadline is {n} dec", "sales rose in sept", "it ships on {n} jan", "see it in vol", "it cost {n} p",
             "he lives in ca", "we compared apples vs", "it was built ca"]
UNIT_NEXT = ["the cache helped", "it was late", "we ship then", "the outlook is good", "Smith called", "12 people came",
             "(see above)", "oranges", "then we left", "Monday is fine", "5 more", "nobody knew"]


def case_abbreviation_end(rng):
    """A unit, street, month or other abbreviation at a sentence's end or before what it prefixes."""
    head = pick(rng, UNIT_ENDS).format(n=rng.randint(2, 999))
    mark = pick(rng, [" period ", ". ", ". ", ".", " full stop "])
    text = head + mark + pick(rng, UNIT_NEXT) + pick(rng, ["", ".", " period", "!"])
    return {"text": text if maybe(rng, 0.7) else text.capitalize()}


def case_quote_commas(rng):
    """Spoken quotes and parentheses with the commas a recogniser writes for the pauses around them."""
    opening, closing = pick(rng, [("open quote", "close quote"), ("open paren", "close paren")])
    pause = pick(rng, [", ", " ", ", "])
    inner = pick(rng, ["hello", "fine", "why", "really", "we are late", phrase(rng, 1, 3).lower()])
    inner += pick(rng, ["", "", "?", "!", " question mark", " comma"])
    lead = pick(rng, ["", "She said" + pause, "he asked" + pause, phrase(rng, 1, 3).lower() + pause])
    tail = pick(rng, ["she said.", "and left.", "then we left", "nobody knew.", "", "to everything."])
    after = pick(rng, [", ", ", ", " ", ". ", " comma ", "! "])
    text = lead + opening + pause + inner + pick(rng, [", ", " ", ","]) + closing + after + tail
    return {"text": text[:1].upper() + text[1:] if maybe(rng, 0.5) else text}


SECOND_KINDS = [
    ("rhyme-correction", case_rhyme_correction, 200),
    ("cjk-links", case_cjk_links, 200),
    ("abbreviation-end", case_abbreviation_end, 200),
    ("quote-commas", case_quote_commas, 200),
]
SECOND_SEED = 20261218

# The batches appended after the cases made first, in order, each from its seed.
ADDED_BATCHES = [(ADDED_SEED, ADDED_KINDS), (SECOND_SEED, SECOND_KINDS)]


def append_added(folder):
    """Appends the batches not in FOLDER/cases.jsonl yet after its cases, numbered after them: a
    batch is appended once, and the batches before it are never made again."""
    path = os.path.join(folder, "cases.jsonl")
    with open(path, encoding="utf-8") as existing:
        count = sum(1 for line in existing if line.strip())
    present = sum(kind_count for _, _, kind_count in KINDS)
    with open(path, "a", encoding="utf-8", newline="\n") as out:
        for seed, kinds in ADDED_BATCHES:
            size = sum(kind_count for _, _, kind_count in kinds)
            if present + size <= count:
                present += size
                continue
            if present != count:
                raise SystemExit("cases.jsonl holds %d cases, not the end of a batch (%d)" % (count, present))
            rng = random.Random(seed)
            for kind, make, kind_count in kinds:
                for _ in range(kind_count):
                    count += 1
                    case = make(rng)
                    ordered = {"id": "c%05d" % count, "kind": kind, "text": case.pop("text")}
                    ordered.update(sorted(case.items()))
                    out.write(json_line(ordered) + "\n")
            present = count


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=SEED)
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)))
    parser.add_argument("--scale", type=float, default=1.0, help="multiplies every kind's count")
    parser.add_argument("--append", action="store_true",
                        help="append the batches of kinds added later not in --out yet to its cases")
    args = parser.parse_args()
    if args.append:
        append_added(args.out)
        return
    rng = random.Random(args.seed)
    cases = []
    for kind, make, count in KINDS:
        for _ in range(max(1, int(count * args.scale))):
            case = case_fixture_hits(rng, FIXTURES) if make is None else make(rng)
            case["kind"] = kind
            cases.append(case)
    rng.shuffle(cases)
    os.makedirs(args.out, exist_ok=True)
    with open(os.path.join(args.out, "cases.jsonl"), "w", encoding="utf-8", newline="\n") as out:
        for number, case in enumerate(cases, 1):
            ordered = {"id": "c%05d" % number, "kind": case.pop("kind"), "text": case.pop("text")}
            ordered.update(sorted(case.items()))
            out.write(json_line(ordered) + "\n")
    with open(os.path.join(args.out, "fixtures.json"), "w", encoding="utf-8", newline="\n") as out:
        json.dump(FIXTURES, out, ensure_ascii=False, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
