#include "fuzz/FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

// Every fuzz target over its seed corpus, in every test run: the seeds are
// real-looking inputs, so a parser change that crashes on them (or trips a
// sanitizer in `scripts/test --sanitize`) fails here before anyone fuzzes.

namespace {

QDir CorpusRoot()
{
    return QDir(QStringLiteral(VERISCOPE_FUZZ_CORPUS));
}

struct Seed {
    std::string Target;
    QString Path;
};

void PrintTo(const Seed& seed, std::ostream* os)
{
    *os << seed.Target << ": " << seed.Path.toStdString();
}

std::vector<Seed> AllSeeds()
{
    std::vector<Seed> seeds;
    for (const auto& [name, function] : FuzzTargets()) {
        const QDir folder(CorpusRoot().filePath(QString::fromStdString(name)));
        for (const QString& file : folder.entryList(QDir::Files, QDir::Name))
            seeds.push_back({ name, folder.filePath(file) });
    }
    return seeds;
}

std::string SeedName(const ::testing::TestParamInfo<Seed>& info)
{
    std::string name = info.param.Target + "_" + QFileInfo(info.param.Path).fileName().toStdString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class CorpusReplay : public ::testing::TestWithParam<Seed> { };

TEST_P(CorpusReplay, TargetTakesTheSeed)
{
    QFile file(GetParam().Path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    const QByteArray input = file.readAll();
    // A crash or a sanitizer report ends the program; an exception fails here.
    EXPECT_NO_THROW(FuzzTargets().at(GetParam().Target)(input));
}

INSTANTIATE_TEST_SUITE_P(Seeds, CorpusReplay, ::testing::ValuesIn(AllSeeds()), SeedName);

TEST(FuzzCorpus, EveryTargetHasSeedsAndEverySeedFolderATarget)
{
    ASSERT_FALSE(FuzzTargets().empty());
    for (const auto& [name, function] : FuzzTargets()) {
        const QDir folder(CorpusRoot().filePath(QString::fromStdString(name)));
        EXPECT_GE(folder.entryList(QDir::Files).size(), 3) << name << " needs a handful of seeds";
    }
    for (const QString& folder : CorpusRoot().entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        EXPECT_TRUE(FuzzTargets().count(folder.toStdString())) << folder.toStdString() << " names no target";
}

} // namespace
