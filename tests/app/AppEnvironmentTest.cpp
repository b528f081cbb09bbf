/*
 * Tests the pure helpers behind the app's environment settings. These cover the bundle identifier
 * fallback and its dev-build check, test-host detection through an environment variable, and the
 * rating endpoint built from a site URL. They also cover CommandLine::has, which looks for a whole
 * switch among the arguments after the program name.
 */
#include "app/AppEnvironment.h"
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using namespace AppEnvironment;

TEST(AppEnvironment, BundleIdentifierRules)
{
    // An empty or all-blank identifier falls back to the built-in default; any other value is used
    // as given.
    EXPECT_EQ(resolveBundleIdentifier(QString()), QStringLiteral("com.brindlex.Tacklet"));
    EXPECT_EQ(resolveBundleIdentifier(QStringLiteral("  ")), QStringLiteral("com.brindlex.Tacklet"));
    EXPECT_EQ(resolveBundleIdentifier(QStringLiteral("org.example.Tacklet")), QStringLiteral("org.example.Tacklet"));

    // A trailing ".dev" segment marks a dev build; a longer suffix or a further segment does not.
    EXPECT_TRUE(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.dev")));
    EXPECT_FALSE(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.devel")));
    EXPECT_FALSE(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet.dev.x")));
    EXPECT_FALSE(isDevBuildIdentifier(QStringLiteral("com.brindlex.Tacklet")));
}

TEST(AppEnvironment, RunningTestsWhenTheTestHostVariableIsPresentWhateverItsValue)
{
    QProcessEnvironment env;
    // Only the variable's presence matters: an empty value still counts.
    EXPECT_FALSE(isRunningTestsIn(env));
    env.insert(QStringLiteral("TACKLET_TEST_HOST"), QString());
    EXPECT_TRUE(isRunningTestsIn(env));
}

TEST(AppEnvironment, RatingEndpointIsTheSitePlusApiRating)
{
    // With or without a trailing slash on the site, the path is joined with exactly one slash.
    EXPECT_EQ(ratingEndpointFor(QUrl(QStringLiteral("https://tacklet.app"))).toString(),
              QStringLiteral("https://tacklet.app/api/rating"));
    EXPECT_EQ(ratingEndpointFor(QUrl(QStringLiteral("http://127.0.0.1:8080/"))).toString(),
              QStringLiteral("http://127.0.0.1:8080/api/rating"));
}

TEST(CommandLine, SwitchCountsOnlyAsAWholeArgumentAfterTheProgramName)
{
    const auto has = [](QStringList args) { return CommandLine::has(args, CommandLine::selfTest); };
    EXPECT_TRUE(has({QStringLiteral("tacklet"), QStringLiteral("--self-test")}));
    EXPECT_TRUE(has({QStringLiteral("tacklet"), QStringLiteral("-x"), QStringLiteral("--self-test")}));
    EXPECT_FALSE(has({QStringLiteral("tacklet"), QStringLiteral("--self-tests")}));
    EXPECT_FALSE(has({QStringLiteral("tacklet"), QStringLiteral("--self-test=1")}));
    // The first entry is the program name and is never read as a switch.
    EXPECT_FALSE(has({QStringLiteral("--self-test")}));
}

} // namespace
