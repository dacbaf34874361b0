// The floors drawn in ARCHITECTURE.md against the includes of src/: a folder
// stands one floor above the highest folder it includes, folders on one line
// include none of each other, and core/ includes nothing of ours but itself.
// A new include that breaks a floor, or a picture left behind by a change,
// fails here.
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace {

using Floors = std::map<QString, int>; // folder -> floor, 1 the ground

// The picture's folders, read top down from the code block under "## Floors".
Floors DrawnFloors(const QString& architecture)
{
    const qsizetype section = architecture.indexOf(QStringLiteral("## Floors"));
    const qsizetype start = architecture.indexOf(QStringLiteral("```\n"), section);
    const qsizetype end = architecture.indexOf(QStringLiteral("```"), start + 4);
    if (section < 0 || start < 0 || end < 0)
        return {};
    static const QRegularExpression folder(QStringLiteral("(?:^|\\s)([a-z]+)/(?=\\s|$)"));
    std::vector<QStringList> lines;
    for (const QString& line : architecture.mid(start + 4, end - start - 4).split(QLatin1Char('\n'))) {
        QStringList names;
        for (auto match = folder.globalMatch(line); match.hasNext();)
            names << match.next().captured(1);
        if (!names.isEmpty())
            lines.push_back(names);
    }
    Floors floors;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (const QString& name : lines[i])
            floors[name] = static_cast<int>(lines.size() - i);
    }
    return floors;
}

// Which top folders of src/ each top folder includes ("x/..." includes).
std::map<QString, std::set<QString>> IncludedFolders(const QString& source)
{
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([a-z]+)/"));
    std::map<QString, std::set<QString>> included;
    QDirIterator files(source, { QStringLiteral("*.h"), QStringLiteral("*.cpp") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString folder = path.mid(source.size() + 1).section(QLatin1Char('/'), 0, 0);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        included[folder];
        QTextStream in(&file);
        while (!in.atEnd()) {
            const auto match = include.match(in.readLine());
            if (match.hasMatch() && match.captured(1) != folder)
                included[folder].insert(match.captured(1));
        }
    }
    return included;
}

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(HouseFloors, ThePictureIsTheIncludeGraph)
{
    const Floors floors = DrawnFloors(ReadText(QStringLiteral(VERISCOPE_SOURCE_ROOT "/ARCHITECTURE.md")));
    ASSERT_FALSE(floors.empty()) << "no picture under ## Floors";
    const auto included = IncludedFolders(QStringLiteral(VERISCOPE_SOURCE_ROOT "/src"));
    ASSERT_TRUE(included.count(QStringLiteral("core")));

    for (const auto& [folder, uses] : included) {
        SCOPED_TRACE(folder.toStdString());
        const auto drawn = floors.find(folder);
        ASSERT_NE(drawn, floors.end()) << "src/" << folder.toStdString() << " is not in the picture";
        int highest = 0;
        for (const QString& used : uses) {
            const auto below = floors.find(used);
            ASSERT_NE(below, floors.end()) << used.toStdString() << " is not in the picture";
            EXPECT_LT(below->second, drawn->second)
                << folder.toStdString() << "/ includes " << used.toStdString() << "/, which is not below it";
            highest = std::max(highest, below->second);
        }
        EXPECT_EQ(drawn->second, highest + 1)
            << "drawn on floor " << drawn->second << ", the includes put it on " << highest + 1;
    }
    for (const auto& [folder, floor] : floors)
        EXPECT_TRUE(included.count(folder)) << folder.toStdString() << "/ is drawn but not in src/";
    EXPECT_TRUE(included.at(QStringLiteral("core")).empty());
}

} // namespace
