#include "DeveloperText.h"

#include <QDir>
#include <QStringList>

#include <array>
#include <utility>

namespace {

// Matched anywhere in the lower-cased name ("VSCode", "iTerm2", "Cursor").
constexpr std::array<std::u16string_view, 21> kDeveloperKeywords = {
    u"vscode", u"xcode", u"terminal", u"iterm", u"warp", u"cursor", u"jetbrains",
    u"intellij", u"pycharm", u"webstorm", u"goland", u"sublime", u"atom", u"nova",
    u"bbedit", u"textmate", u"neovim", u"alacritty", u"kitty", u"hyper", u"tabby"};

// The same kinds of applications by their Linux names (those the keywords above already catch,
// such as "gnome-terminal", "kitty" and "alacritty", are not repeated). Many are short or
// common words ("code", "foot", "idea"), so they must equal the whole name or the last part of
// a reverse-DNS desktop-file id ("org.kde.konsole", "com.visualstudio.code.desktop"), never
// merely occur in it: "Barcode Reader" is no editor.
constexpr std::array<std::u16string_view, 34> kLinuxDeveloperApps = {
    // editors and IDEs
    u"code", u"code-oss", u"codium", u"vscodium", u"emacs", u"gvim", u"vim", u"nvim",
    u"kate", u"geany", u"gnome-builder", u"builder", u"zed", u"lapce", u"idea", u"clion",
    u"rider", u"rustrover", u"phpstorm", u"rubymine", u"datagrip", u"android-studio",
    // terminal emulators
    u"konsole", u"wezterm", u"wezterm-gui",
    u"tilix", u"xterm", u"uxterm", u"foot", u"footclient", u"terminator", u"urxvt",
    u"kgx", u"ghostty"};

// Terminal emulators by their Linux names: desktop-file ids, executable names and the WM_CLASS
// strings of their windows, lower-cased. Matched like kLinuxDeveloperApps: the whole name or
// the last part of a reverse-DNS id ("org.gnome.Console" gives "console").
constexpr std::array<std::u16string_view, 51> kTerminalEmulators = {
    u"gnome-terminal", u"gnome-terminal-server", u"org.gnome.terminal", u"kgx", u"console",
    u"ptyxis", u"konsole", u"yakuake", u"xterm", u"uxterm", u"xterm-256color", u"urxvt",
    u"urxvtc", u"urxvtd", u"rxvt", u"rxvt-unicode", u"alacritty", u"kitty", u"tilix",
    u"terminator", u"xfce4-terminal", u"wezterm", u"wezterm-gui", u"foot", u"footclient",
    u"st", u"st-256color", u"sakura", u"lxterminal", u"qterminal", u"mate-terminal",
    u"terminology", u"deepin-terminal", u"guake", u"tilda", u"cool-retro-term", u"ghostty",
    u"blackbox", u"contour", u"eterm", u"hyper", u"tabby", u"warp", u"warp-terminal",
    u"terminal", u"x-terminal-emulator", u"termite", u"kermit", u"zutty", u"rio", u"cosmic-term"};

constexpr std::array<const char *, 6> kCommandFolders = {
    "/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin", "/opt/homebrew/bin"};

constexpr std::array<QLatin1String, 6> kOpeningQuotes = {
    QLatin1String("quartz open "), QLatin1String("quotes open "), QLatin1String("quote open "),
    QLatin1String("open quote "),  QLatin1String("open quartz "), QLatin1String("open quotes ")};

constexpr std::array<QLatin1String, 9> kClosingQuotes = {
    QLatin1String("quartz closed"), QLatin1String("quotes closed"), QLatin1String("quote closed"),
    QLatin1String("close quote"),   QLatin1String("close quartz"),  QLatin1String("close quotes"),
    QLatin1String("unquote"),       QLatin1String("end quote"),     QLatin1String("end quartz")};

constexpr std::array<QLatin1String, 4> kBareQuoteWords = {
    QLatin1String("quartz"), QLatin1String("quotes"), QLatin1String("quote"), QLatin1String("courts")};

// Applied in this order, each once over the whole text.
constexpr std::array<std::pair<QLatin1String, QLatin1String>, 29> kCommandRepairs = {{
    {QLatin1String("gitch "), QLatin1String("git ")},
    {QLatin1String("get pull"), QLatin1String("git pull")},
    {QLatin1String("get push"), QLatin1String("git push")},
    {QLatin1String("get commit"), QLatin1String("git commit")},
    {QLatin1String("get status"), QLatin1String("git status")},
    {QLatin1String("get check out"), QLatin1String("git checkout")},
    {QLatin1String("get checkout"), QLatin1String("git checkout")},
    {QLatin1String("get merge"), QLatin1String("git merge")},
    {QLatin1String("get stash"), QLatin1String("git stash")},
    {QLatin1String("get log"), QLatin1String("git log")},
    {QLatin1String("get diff"), QLatin1String("git diff")},
    {QLatin1String("get add"), QLatin1String("git add")},
    {QLatin1String("get branch"), QLatin1String("git branch")},
    {QLatin1String("get rebase"), QLatin1String("git rebase")},
    {QLatin1String("get clone"), QLatin1String("git clone")},
    {QLatin1String("get init"), QLatin1String("git init")},
    {QLatin1String("get fetch"), QLatin1String("git fetch")},
    {QLatin1String("get remote"), QLatin1String("git remote")},
    {QLatin1String("get reset"), QLatin1String("git reset")},
    {QLatin1String("git comment"), QLatin1String("git commit")},
    {QLatin1String("comment -"), QLatin1String("commit -")},
    {QLatin1String("minus "), QLatin1String("-")},
    {QLatin1String("dash "), QLatin1String("-")},
    {QLatin1String("see dee "), QLatin1String("cd ")},
    {QLatin1String("pseudo "), QLatin1String("sudo ")},
    {QLatin1String("pseudo-"), QLatin1String("sudo ")},
    {QLatin1String("elless"), QLatin1String("ls")},
    {QLatin1String("grapp"), QLatin1String("grep")},
    {QLatin1String("make dear"), QLatin1String("mkdir")},
}};

constexpr std::array<std::u16string_view, 6> kShellOperators = {u"|", u"&&", u"||", u">", u">>", u"<"};

constexpr std::array<std::u16string_view, 45> kCommonWords = {
    u"the", u"a", u"an", u"to", u"of", u"for", u"in", u"on", u"at", u"with", u"about", u"into",
    u"is", u"are", u"was", u"be", u"it", u"this", u"that", u"these", u"those", u"and", u"but",
    u"i", u"we", u"you", u"he", u"she", u"they", u"me", u"my", u"our", u"your", u"please",
    u"sure", u"if", u"why", u"how", u"what", u"when", u"can", u"should", u"would", u"could",
    u"not"};

// Tokens counted after a leading "sudo" is set aside.
constexpr int kMaxCommandTokens = 6;

template <std::size_t N>
bool isOneOf(QStringView token, const std::array<std::u16string_view, N> &list)
{
    for (const std::u16string_view item : list)
        if (token == QStringView(item.data(), qsizetype(item.size())))
            return true;
    return false;
}

QStringView view(std::u16string_view text)
{
    return QStringView(text.data(), qsizetype(text.size()));
}

bool isAsciiLower(QChar c)
{
    return c.unicode() >= 'a' && c.unicode() <= 'z';
}

bool isLineTerminator(QChar c)
{
    switch (c.unicode()) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

// "^(-[a-z]{1,3}|--[a-z][a-z-]+)$", case-sensitive. Tokens are split at spaces only, so one
// can end in a line break ("-la\n"); like "$" of the regular expression engines, the test
// lets one line terminator (or CR LF) end the token.
bool isFlag(QStringView token)
{
    if (token.endsWith(u"\r\n"))
        token.chop(2);
    else if (!token.isEmpty() && isLineTerminator(token.back()))
        token.chop(1);
    if (token.size() < 2 || token.at(0) != u'-')
        return false;
    if (token.at(1) == u'-') {
        if (token.size() < 4 || !isAsciiLower(token.at(2)))
            return false;
        for (qsizetype i = 3; i < token.size(); ++i)
            if (!isAsciiLower(token.at(i)) && token.at(i) != u'-')
                return false;
        return true;
    }
    if (token.size() > 4)
        return false;
    for (qsizetype i = 1; i < token.size(); ++i)
        if (!isAsciiLower(token.at(i)))
            return false;
    return true;
}

// Every match of "-([a-z])\.([a-z])", left to right without overlap, becomes "-$1$2".
QString joinDottedFlags(const QString &text)
{
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (i + 3 < text.size() && text.at(i) == u'-' && isAsciiLower(text.at(i + 1))
            && text.at(i + 2) == u'.' && isAsciiLower(text.at(i + 3))) {
            result += u'-';
            result += text.at(i + 1);
            result += text.at(i + 3);
            i += 4;
        } else {
            result += text.at(i);
            i += 1;
        }
    }
    return result;
}

// Spaces (every space separator, U+00A0 included) and tabs, but not line breaks.
bool isSpaceOrTab(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

} // namespace

bool isDeveloperApp(const QString &name)
{
    if (name.isEmpty())
        return false;
    const QString lower = name.toLower();
    for (const std::u16string_view keyword : kDeveloperKeywords)
        if (lower.contains(view(keyword)))
            return true;
    QStringView id(lower);
    if (id.endsWith(u".desktop"))
        id.chop(8);
    const QStringView lastPart = id.mid(id.lastIndexOf(u'.') + 1);
    return isOneOf(id, kLinuxDeveloperApps) || isOneOf(lastPart, kLinuxDeveloperApps);
}

bool isTerminalEmulator(const QString &bundleId)
{
    if (bundleId.isEmpty())
        return false;
    const QString lower = bundleId.toLower();
    QStringView id(lower);
    if (id.endsWith(u".desktop"))
        id.chop(8);
    const QStringView lastPart = id.mid(id.lastIndexOf(u'.') + 1);
    return isOneOf(id, kTerminalEmulators) || isOneOf(lastPart, kTerminalEmulators);
}

QSet<QString> scanInstalledCommands()
{
    QSet<QString> folders;
    for (const char *folder : kCommandFolders)
        folders.insert(QString::fromLatin1(folder));
    const QString path = qEnvironmentVariable("PATH");
    for (const QString &folder : path.split(u':', Qt::SkipEmptyParts))
        folders.insert(folder);
    QSet<QString> commands;
    for (const QString &folder : std::as_const(folders)) {
        const QStringList entries =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries)
            commands.insert(entry.toLower());
    }
    return commands;
}

const QSet<QString> &installedCommands()
{
    static const QSet<QString> commands = scanInstalledCommands();
    return commands;
}

QString fixSpokenFlags(const QString &text)
{
    QString result = text.toLower();
    result.remove(u',');
    while (!result.isEmpty() && (result.endsWith(u'.') || result.endsWith(u'!') || result.endsWith(u'?')))
        result.chop(1);
    const QLatin1String quotationMark("\"");
    for (const QLatin1String phrase : kOpeningQuotes)
        result.replace(phrase, quotationMark);
    for (const QLatin1String phrase : kClosingQuotes)
        result.replace(phrase, quotationMark);
    for (const QLatin1String word : kBareQuoteWords) {
        // A quote word in mid-text opens a quotation; one at the very end closes it.
        if (!result.contains(word))
            continue;
        result.replace(u' ' + QString(word) + u' ', QStringLiteral(" \""));
        if (result.endsWith(word) && result.size() > word.size()
            && result.at(result.size() - word.size() - 1) == u' ') {
            result.chop(word.size());
            result += u'"';
        }
    }
    for (const auto &[spoken, written] : kCommandRepairs)
        result.replace(spoken, written);
    result = joinDottedFlags(result);
    qsizetype start = 0;
    qsizetype end = result.size();
    while (start < end && isSpaceOrTab(result.at(start)))
        ++start;
    while (end > start && isSpaceOrTab(result.at(end - 1)))
        --end;
    return result.mid(start, end - start);
}

std::optional<QString> formatCommandLine(const QString &text, const QSet<QString> &commands)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.endsWith(u'?'))
        return std::nullopt;
    const QString line = fixSpokenFlags(trimmed);
    QList<QStringView> tokens = QStringView(line).split(u' ', Qt::SkipEmptyParts);
    if (!tokens.isEmpty() && tokens.first() == u"sudo")
        tokens.removeFirst();
    if (tokens.isEmpty())
        return std::nullopt;
    const QStringView command = tokens.first();
    if (!commands.contains(command.toString()) && !command.startsWith(u"./") && !command.startsWith(u'/')
        && !command.startsWith(u"~/"))
        return std::nullopt;
    const auto later = QList<QStringView>(tokens.begin() + 1, tokens.end());
    for (const QStringView token : later) {
        if (isFlag(token) || isOneOf(token, kShellOperators) || token.contains(u'/') || token.contains(u'=')
            || token.startsWith(u'~'))
            return line;
    }
    for (const QStringView token : later)
        if (isOneOf(token, kCommonWords))
            return std::nullopt;
    if (tokens.size() > kMaxCommandTokens)
        return std::nullopt;
    return line;
}
