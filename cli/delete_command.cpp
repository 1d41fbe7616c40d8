// SPDX-License-Identifier: AGPL-3.0-or-later
// pdffilter delete FILE --page LIST: fltDeletePage on a PDF this filter
// wrote, once per listed page (host/page_deletion.h). The entry point takes
// a page number outside the file as its last page; the command counts the
// pages first and refuses such a number, and deletes from the highest page
// down so that the numbers of the pages still to go stay valid.
#include "base/result.h"
#include "cli/commands.h"
#include "cli/file_facts.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/page_list.h"
#include "host/document.h"
#include "host/error.h"
#include "host/page_deletion.h"
#include <pdffilter/records.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Turns the command line into a list of page numbers and deletes them from the file one call at a
// time. The page spans are parsed first but become numbers only once the document has been
// counted, since an open range depends on the count. Bad options, a failed count, a page that does
// not resolve and a list covering the whole file all end the command before the first deletion.
// Once deleting has begun, the first failure stops it and the pages already removed stay removed.
constexpr const char* kDeleteUsage =
    "usage: pdffilter delete [options] FILE --page LIST\n"
    "  Removes pages from a PDF that pdffilter wrote (by an incremental update).\n"
    "\n"
    "  --page LIST, --pages LIST  the pages: N, N-M, N- (to the last), -M (from the\n"
    "                             first) and lists of them with commas, e.g. 2,5-7;\n"
    "                             a file keeps one page\n"
    "  --password P               password of an encrypted file, to count its pages\n"
    "  --password-file F          the password is the first line of file F\n"
    "  --password-env NAME        the password is in the environment variable NAME\n"
    "  -q, --quiet                no warnings\n"
    "  -v, --verbose              name the filter's result codes in messages\n"
    "  -h, --help                 show this text\n"
    "\n"
    "Exit status: 0 when every page was deleted, 1 when one was not, 2 usage error.\n";

// Long options start at 256, above the character codes that short options such as -q have, so the
// two cannot collide.
enum Key { KeyPage = 256, KeyPassword, KeyPasswordFile, KeyPasswordEnv };

constexpr option kDeleteOptions[] = {
    {"page", required_argument, nullptr, KeyPage},
    {"pages", required_argument, nullptr, KeyPage},
    {"password", required_argument, nullptr, KeyPassword},
    {"password-file", required_argument, nullptr, KeyPasswordFile},
    {"password-env", required_argument, nullptr, KeyPasswordEnv},
};

} // namespace

int runDelete(int argc, char** argv) {
    std::vector<cli::PageSpan> spans;
    bool pagesGiven = false;
    std::string password;
    std::vector<const char*> files;
    const cli::CommandSyntax syntax{"delete", kDeleteUsage, kDeleteOptions};
    const cli::ParseOutcome outcome = cli::parseOptions(
        argc, argv, syntax,
        [&](int key, const char* value) {
            std::string message;
            const cli::PasswordOption passwords[] = {{&password, KeyPassword}};
            if (cli::handlePasswordOption(passwords, key, value, message)) {
                return message;
            }
            // --page and --pages share KeyPage, and the password keys are handled above, so value
            // is a page list here.
            pagesGiven = true;
            return cli::parsePageSpans(value, spans);
        },
        files);
    if (outcome != cli::ParseOutcome::Run) {
        return cli::exitStatusOf(outcome);
    }
    if (files.size() != 1 || !pagesGiven) {
        return cli::reportUsageError("delete", "give one file and --page");
    }
    const char* file = files.front();
    int32_t pageCount = 0;
    // Holds success unless the catch below replaces it; codes under 1 are failures.
    int32_t counted = kResultOk.code();
    try {
        host::LoadOptions reading;
        reading.password = password;
        pageCount = host::Document::open(file).pageCount(reading);
    } catch (const host::Error& error) {
        counted = error.code();
    }
    if (counted < 1) {
        if (counted == kResultCannotOpen) {
            cli::reportError(file, cli::openFailure(file));
        } else if (password.empty() && cli::hasEncryptEntry(file)) {
            // Only a missing password gets this hint; when one was given and the count still
            // failed, the general message below tells why.
            cli::reportError(file, "the file is encrypted: give --password to count its pages" +
                                       cli::resultSuffix(counted, "fltInfo"));
        } else {
            cli::reportError(file, cli::describeResult(counted, "fltInfo", cli::Activity::Reading));
        }
        return kExitFailure;
    }
    std::vector<int32_t> pages;
    // Spans can be resolved only now: in a file of 7 pages, "5-" becomes 5, 6 and 7.
    if (const std::string message = cli::resolvePages(spans, 1, cli::kToTheEnd, pageCount, pages);
        !message.empty()) {
        cli::reportError(file, message);
        return kExitFailure;
    }
    // With 3 pages, listing 1-3 gives 3 >= 3 and is refused, while 1-2 passes and leaves one page.
    if (static_cast<int32_t>(pages.size()) >= pageCount) {
        cli::reportError(file, "a file keeps at least one page: " + cli::pageCountText(pageCount) +
                                   ", all are listed");
        return kExitFailure;
    }
    const std::vector<int32_t> order = host::deletionOrder(pages);
    // For pages 2 and 5, page 5 goes first; deleting 2 first would turn the old page 5 into page
    // 4, and the second call would hit the wrong page.
    for (const int32_t page : order) {
        try {
            host::deletePage(file, page);
        } catch (const host::Error& error) {
            std::string text =
                "deleting page " + std::to_string(page) + " failed: " +
                cli::describeResult(error.code(), "fltDeletePage", cli::Activity::Deleting);
            // Past the first entry, earlier calls have already changed the file. With the order 7,
            // 5, 2 and a failure at 5, page 7 is gone and 2 is untouched, so the message says so.
            if (page != order.front()) {
                text += " (pages after it are already deleted)";
            }
            cli::reportError(file, text);
            return kExitFailure;
        }
    }
    return kExitSuccess;
}
