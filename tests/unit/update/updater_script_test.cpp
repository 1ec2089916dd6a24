/*
 * Checks the PowerShell script that BuildUpdaterScript writes for an UpdaterJob: header variables,
 * progress window, two-stage download, signature and version checks, guarded replacement and
 * cleanup. Most checks find expected fragments in order with ExpectInOrder. Further tests check
 * that job texts stay inside their literals and that EncodeUpdaterScriptFile yields UTF-16
 * little-endian bytes with a BOM and CR LF line ends. They also cover the script file name and the
 * PowerShell command line. On Windows only, they check that StartUpdater writes exactly the
 * encoded script into the temporary folder.
 */
#include "update/updater_script.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "update/update_texts.h"
#include "update/updater_launch.h"
#include "util/path_text.h"
#include "util/text.h"

namespace {

UpdaterJob SampleJob() {
    UpdaterJob job;
    job.processId = 4321;
    // Apostrophes in the path and the app name exercise the doubling in the header literals.
    job.executablePath = PathFromUtf8("C:\\Users\\O'Brien\\Tavlin\\pelnor.exe");
    job.downloadAddress = u"https://f.example/pelnor.exe?_t=1700000000";
    job.appName = u"\u0645\u0634\u063a\u0644 O'Neil";
    job.texts = FormUpdaterWindowTexts(BuiltInUpdateTexts());
    return job;
}

std::string Script() {
    // Converted to UTF-8 so the tests can search the script as a std::string.
    return ToUtf8(BuildUpdaterScript(SampleJob()));
}

// The script as lines (a status text spans two lines: English, then Arabic).
std::vector<std::string> Lines(const std::string& script) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Splits at each '\n'. The text after the last newline is pushed too, so a script ending in a
    // newline gives a final empty line.
    for (std::size_t end; (end = script.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(script.substr(start, end - start));
    lines.push_back(script.substr(start));
    return lines;
}

// Each piece must appear, in this order, after the previous one.
void ExpectInOrder(const std::string& script, const std::vector<std::string>& pieces) {
    std::size_t at = 0;
    for (const std::string& piece : pieces) {
        // The search resumes after the previous match, so pieces may not overlap, and a piece
        // listed twice must occur twice.
        const std::size_t found = script.find(piece, at);
        // A fatal assertion in a void helper returns from the helper only, so later pieces go
        // unchecked after a miss.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << piece;
        at = found + piece.size();
    }
}

TEST(UpdaterScript, HeaderSetsTheFourVariablesAsEscapedLiterals) {
    const std::vector<std::string> lines = Lines(Script());
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "# Tavlin auto-updater");
    // The process id is written as a bare number. The other three values are single-quoted with
    // apostrophes doubled, and lines[4] holds the app name as UTF-8 bytes.
    EXPECT_EQ(lines[1], "$PidToWait = 4321");
    EXPECT_EQ(lines[2], "$TargetExe = 'C:\\Users\\O''Brien\\Tavlin\\pelnor.exe'");
    EXPECT_EQ(lines[3], "$DownloadUrl = 'https://f.example/pelnor.exe?_t=1700000000'");
    EXPECT_EQ(lines[4], "$AppName = '\xd9\x85\xd8\xb4\xd8\xba\xd9\x84 O''Neil'");
    EXPECT_EQ(lines[5], "");
}

TEST(UpdaterScript, WindowHasTheSizesColoursAndTexts) {
    // The window title from the job's texts as a quoted UTF-8 literal; both the form and the title
    // label must use it.
    const std::string title =
        "'Update in Progress / \xd8\xac\xd8\xa7\xd8\xb1\xd9\x8a "
        "\xd8\xaa\xd8\xad\xd8\xaf\xd9\x8a\xd8\xab "
        "\xd8\xa7\xd9\x84\xd8\xaa\xd8\xb7\xd8\xa8\xd9\x8a\xd9\x82'";
    // The status piece ends at its newline because each status literal holds the English text, a
    // newline and the Arabic text. The rest is fixed sizes, positions, colours and a marquee bar,
    // then showing the form and pumping its events once.
    ExpectInOrder(Script(), {
                                "Add-Type -AssemblyName System.Windows.Forms\n",
                                "Add-Type -AssemblyName System.Drawing\n",
                                "$form.Text = " + title + "\n",
                                "System.Drawing.Size(440, 200)",
                                "$form.StartPosition = 'CenterScreen'\n",
                                "$form.FormBorderStyle = 'FixedDialog'\n",
                                "$form.MaximizeBox = $false\n",
                                "$form.MinimizeBox = $false\n",
                                "$form.TopMost = $true\n",
                                "FromArgb(26, 26, 46)",
                                "$titleLabel.Text = " + title + "\n",
                                "FromArgb(233, 69, 96)",
                                "Font('Segoe UI', 11, [System.Drawing.FontStyle]::Bold)",
                                "Size(400, 25)",
                                "Point(20, 15)",
                                "'MiddleCenter'",
                                "$statusLabel.Text = 'Downloading latest version... Please wait.\n",
                                "[System.Drawing.Color]::White",
                                "Font('Segoe UI', 9)",
                                "Size(400, 42)",
                                "Point(20, 45)",
                                "'MiddleCenter'",
                                "Size(380, 20)",
                                "Point(25, 100)",
                                "'Marquee'",
                                "MarqueeAnimationSpeed = 30",
                                "$form.Show()\n",
                                "[System.Windows.Forms.Application]::DoEvents()\n",
                            });
}

TEST(UpdaterScript, DownloadsTwiceWithTheHeadersDeadlineAndSizeRule) {
    // The download goes to a fresh update_<guid>.exe in the temporary folder. The first attempt
    // uses WebClient with no-cache headers and a fixed User-Agent, allowing only TLS 1.2 or 1.3.
    // It downloads asynchronously while pumping events every 50 ms and cancels after five minutes.
    // Only a file over 102400 bytes counts as downloaded. Otherwise curl.exe retries with its own
    // timeouts, and both its exit code and the same size limit are checked.
    ExpectInOrder(
        Script(),
        {
            "[System.IO.Path]::GetTempPath()",
            "'update_'",
            "NewGuid().ToString('N')",
            "'.exe'",
            "try {",
            "[Net.ServicePointManager]::SecurityProtocol = [Net.SecurityProtocolType]::Tls12 -bor "
            "[Net.SecurityProtocolType]::Tls13\n",
            "System.Net.WebClient",
            "'Cache-Control', 'no-cache, no-store, must-revalidate'",
            "'Pragma', 'no-cache'",
            "'Expires', '0'",
            "'User-Agent', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) TavlinUpdater'",
            "$wc.DownloadFileAsync([System.Uri]$DownloadUrl, $tempFile)\n",
            "$downloadDeadline = [System.DateTime]::UtcNow.AddMinutes(5)\n",
            "[System.DateTime]::UtcNow",
            "DoEvents()",
            "Start-Sleep -Milliseconds 50\n",
            "CancelAsync()",
            "(Get-Item -LiteralPath $tempFile).Length -gt 102400",
            "} catch {",
            "} finally {",
            "Dispose()",
            // fall-back
            "if (-not $downloaded) {",
            "$statusLabel.Text = 'Retrying download...\n",
            "& curl.exe --fail --connect-timeout 15 --max-time 180 -H 'Cache-Control: no-cache' -H "
            "'Pragma: no-cache' -H 'Expires: 0' -L -s -S -o $tempFile $DownloadUrl\n",
            "$LASTEXITCODE -eq 0",
            "(Get-Item -LiteralPath $tempFile).Length -gt 102400",
        });
}

TEST(UpdaterScript, VerifiesSignerAndVersionThenFailsOrInstalls) {
    // Both the installed and the downloaded executable must have a Valid Authenticode signature
    // with a signer certificate, and their thumbprints are compared. OriginalFilename can set
    // $installPackage, and the version check reads FileVersion through [version]. An unverified
    // download is deleted and the failed text and box are shown. The old program is then restarted
    // with exit 1. An installer either starts and exits 0, or falls back to the box, the old
    // program and exit 1.
    ExpectInOrder(
        Script(),
        {
            "$currentSig = Get-AuthenticodeSignature -LiteralPath $TargetExe\n",
            "$updateSig = Get-AuthenticodeSignature -LiteralPath $tempFile\n",
            "$currentSig.Status -eq 'Valid'",
            "$updateSig.Status -eq 'Valid'",
            "$currentSig.SignerCertificate",
            "$updateSig.SignerCertificate",
            "$currentSig.SignerCertificate.Thumbprint -ne $updateSig.SignerCertificate.Thumbprint",
            "OriginalFilename",
            "$installPackage = $true\n",
            "[version]",
            "FileVersion",
            // failure
            "if (-not $verified) {",
            "Remove-Item -LiteralPath $tempFile",
            "$progressBar.Visible = $false\n",
            "FromArgb(255, 100, 100)",
            "$statusLabel.Text = 'Update failed: download, signature verification, or installation "
            "could not be completed.\n",
            "[System.Windows.Forms.MessageBox]::Show($statusLabel.Text, $form.Text, 'OK', 'Error') "
            "| Out-Null\n",
            "$form.Close()",
            "Start-Process -FilePath $TargetExe",
            "exit 1\n",
            // installer
            "if ($installPackage) {",
            "'Installing update and restarting...\n",
            "Start-Process -FilePath $tempFile -ErrorAction Stop\n",
            "$form.Close()",
            "exit 0\n",
            "MessageBox]::Show(",
            "Start-Process -FilePath $TargetExe",
            "exit 1\n",
        });
}

TEST(UpdaterScript, WaitsReplacesWithBackupRelaunchesAndCleansUp) {
    // These steps follow the order the RunUpdater tests expect. The script waits up to 10000 ms
    // when the id is positive, pauses 1000 ms, then makes up to 15 tries that refuse an existing
    // .old_bak backup and otherwise rename and move. A failed try restores the backup if the
    // executable is missing, then pauses and pumps events. Without a replacement, the script
    // reports, restarts the old program and deletes the download. With one, it removes the backup,
    // relaunches between 500 ms pauses, closes and deletes itself.
    ExpectInOrder(Script(), {
                                "'Installing update and restarting...\n",
                                "if ($PidToWait -gt 0) {",
                                "if ($proc) { $proc.WaitForExit(10000) }\n",
                                "Start-Sleep -Milliseconds 1000\n",
                                "$TargetExe + '.old_bak'",
                                "for ($i = 0; $i -lt 15; $i++) {\n",
                                "throw 'Backup already exists'",
                                "Rename-Item -LiteralPath $TargetExe",
                                "Move-Item -LiteralPath $tempFile -Destination $TargetExe -Force",
                                "break",
                                "} catch {",
                                "-not (Test-Path -LiteralPath $TargetExe)",
                                "Move-Item -LiteralPath $backupPath -Destination $TargetExe",
                                "Start-Sleep -Milliseconds 1000\n",
                                "DoEvents()",
                                "if (-not $replaced) {",
                                "MessageBox]::Show(",
                                "Start-Process -FilePath $TargetExe",
                                "Remove-Item -LiteralPath $tempFile",
                                "exit 1\n",
                                "Remove-Item -LiteralPath $backupPath",
                                "Start-Sleep -Milliseconds 500\n",
                                "Start-Process -FilePath $TargetExe }\n",
                                "Start-Sleep -Milliseconds 500\n",
                                "$form.Close()",
                                "$selfPath = $MyInvocation.MyCommand.Path\n",
                                "Remove-Item -LiteralPath $selfPath",
                            });
    // The relaunch passes no arguments: the program starts in init mode.
    EXPECT_EQ(Script().find("-ArgumentList"), std::string::npos);
}

TEST(UpdaterScript, TextsCannotEndTheirLiteralEarly) {
    UpdaterJob job = SampleJob();
    // Apostrophes in the texts are doubled as well. So this text, with its statement, newline and
    // variable name, stays one single-quoted literal in which $StatusRetrying is not expanded.
    job.texts.statusFailed = u"it's '; Remove-Item C:\\ ; '\n$StatusRetrying";
    const std::string script = ToUtf8(BuildUpdaterScript(job));
    EXPECT_NE(script.find("'it''s ''; Remove-Item C:\\ ; ''\n$StatusRetrying'"), std::string::npos);
}

TEST(UpdaterScriptFile, IsUtf16LittleEndianWithBomAndCrLf) {
    // Each \n becomes CR LF, while an existing \r\n is kept as is. a, CR, LF, U+0645, CR, LF, b
    // are 7 code units, or 14 bytes; with the 2-byte FF FE BOM that gives the 16 bytes below.
    const std::string bytes = EncodeUpdaterScriptFile(u"a\n\u0645\r\nb");
    EXPECT_EQ(bytes, std::string("\xFF\xFE"
                                 "a\0\r\0\n\0\x45\x06\r\0\n\0b\0",
                                 16));

    const std::string file = EncodeUpdaterScriptFile(BuildUpdaterScript(SampleJob()));
    ASSERT_EQ(file.size() % 2, 0u);
    // Steps over whole code units after the BOM, and every LF unit must follow a CR unit.
    // Requiring i of at least 4 keeps i - 2 clear of the BOM.
    for (std::size_t i = 2; i < file.size(); i += 2) {
        if (file[i] == '\n' && file[i + 1] == 0) {
            ASSERT_GE(i, 4u);
            EXPECT_TRUE(file[i - 2] == '\r' && file[i - 1] == 0) << "bare LF at byte " << i;
        }
    }
    // The file name carries the process id, and the command line wraps the script path in double
    // quotes.
    EXPECT_EQ(UpdaterScriptFileName(4321), u"tavlin_updater_4321.ps1");
    EXPECT_EQ(UpdaterCommandLine(u"C:\\T\\tavlin_updater_1.ps1"),
              u"powershell.exe -ExecutionPolicy Bypass -NoProfile -WindowStyle Hidden -File "
              u"\"C:\\T\\tavlin_updater_1.ps1\"");
}

#ifdef _WIN32
// Under Wine: the real adapter writes the script into the temporary folder and starts PowerShell.
TEST(StartUpdaterOnWindows, WritesTheScriptAndStartsPowerShell) {
    UpdaterJob job = SampleJob();
    job.processId = 900001;  // a file name of its own
    const std::filesystem::path script =
        std::filesystem::temp_directory_path() / PathFromWide(UpdaterScriptFileName(job.processId));
    // Removing any file left by an earlier run means the read below sees only what StartUpdater
    // wrote.
    std::filesystem::remove(script);
    ASSERT_TRUE(StartUpdater(job));
    std::ifstream in(script, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, EncodeUpdaterScriptFile(BuildUpdaterScript(job)));
    // Closing the stream first releases the file so that it can be removed.
    in.close();
    std::filesystem::remove(script);
}
#endif

}  // namespace
