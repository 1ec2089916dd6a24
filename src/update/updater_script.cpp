/*
 * Produces the Windows updater as PowerShell text, plus the file bytes and the command line that
 * run it. BuildUpdaterScript writes the job's values into header variables, then appends a fixed
 * body that names the window texts by placeholder variables. A final copy of the body puts each
 * text in as a quoted literal. EncodeUpdaterScriptFile turns the text into UTF-16 bytes with CR LF
 * line ends, and UpdaterCommandLine gives the PowerShell call that runs the written file.
 */
#include "update/updater_script.h"

#include <utility>

#include "update/update_address.h"
#include "update/updater_launch.h"
#include "util/path_text.h"
#include "util/text.h"

namespace {

// Every value taken from the job passes through here, so it reaches the script only as a
// single-quoted literal after EscapePowerShellLiteral.
std::u16string Quoted(std::u16string_view text) {
    return u"'" + EscapePowerShellLiteral(text) + u"'";
}

// Shows the failure: progress hidden, status in the error colour, the error box.
constexpr std::u16string_view kShowFailure =
    u"    $progressBar.Visible = $false\n"
    u"    $statusLabel.ForeColor = [System.Drawing.Color]::FromArgb(255, 100, 100)\n"
    u"    $statusLabel.Text = $StatusFailed\n"
    u"    [System.Windows.Forms.Application]::DoEvents()\n"
    u"    [System.Windows.Forms.MessageBox]::Show($statusLabel.Text, $form.Text, 'OK', 'Error') | "
    u"Out-Null\n";

// Starts the old executable again only if it is still at its path; shared by every failure branch.
constexpr std::u16string_view kRestartOld =
    u"    if (Test-Path -LiteralPath $TargetExe) { Start-Process -FilePath $TargetExe }\n";

// Tries to remove the downloaded file, ignoring errors.
constexpr std::u16string_view kDeleteDownload =
    u"    if (Test-Path -LiteralPath $tempFile) { Remove-Item -LiteralPath $tempFile -Force "
    u"-ErrorAction SilentlyContinue }\n";

}  // namespace

// The body downloads the release to a fresh GUID-named .exe file in the temporary folder, which
// lets the installer branch start it with Start-Process. The first try is WebClient, run
// asynchronously for at most 5 minutes while DoEvents keeps the window painted. Only if that does
// not leave more than 102400 bytes is curl.exe tried, with --fail so that HTTP errors give a
// non-zero exit. After a successful replacement the script relaunches the program, closes the
// window and deletes its own file through $MyInvocation.MyCommand.Path.
std::u16string BuildUpdaterScript(const UpdaterJob& job) {
    std::u16string s;
    // Header and variables.
    s += u"# Tavlin auto-updater\n";
    // The pid is written as a bare number; 0 makes the script skip the wait for the player.
    s += u"$PidToWait = " + FromUtf8(std::to_string(job.processId)) + u"\n";
    s += u"$TargetExe = " + Quoted(PathToWide(job.executablePath)) + u"\n";
    s += u"$DownloadUrl = " + Quoted(job.downloadAddress) + u"\n";
    s += u"$AppName = " + Quoted(job.appName) + u"\n";
    s += u"\n";
    // Everything before this offset is the header with the job's quoted values. The text pass
    // below starts here, so a path or address that contains a placeholder name is copied
    // unchanged.
    const std::size_t bodyStart = s.size();

    // Window.
    s += u"Add-Type -AssemblyName System.Windows.Forms\n"
         u"Add-Type -AssemblyName System.Drawing\n"
         u"$form = New-Object System.Windows.Forms.Form\n"
         u"$form.Text = $WindowTitle\n"
         u"$form.Size = New-Object System.Drawing.Size(440, 200)\n"
         u"$form.StartPosition = 'CenterScreen'\n"
         u"$form.FormBorderStyle = 'FixedDialog'\n"
         u"$form.MaximizeBox = $false\n"
         u"$form.MinimizeBox = $false\n"
         u"$form.TopMost = $true\n"
         u"$form.BackColor = [System.Drawing.Color]::FromArgb(26, 26, 46)\n"
         u"$titleLabel = New-Object System.Windows.Forms.Label\n"
         u"$titleLabel.Text = $WindowTitle\n"
         u"$titleLabel.ForeColor = [System.Drawing.Color]::FromArgb(233, 69, 96)\n"
         u"$titleLabel.Font = New-Object System.Drawing.Font('Segoe UI', 11, "
         u"[System.Drawing.FontStyle]::Bold)\n"
         u"$titleLabel.Size = New-Object System.Drawing.Size(400, 25)\n"
         u"$titleLabel.Location = New-Object System.Drawing.Point(20, 15)\n"
         u"$titleLabel.TextAlign = 'MiddleCenter'\n"
         u"$form.Controls.Add($titleLabel)\n"
         u"$statusLabel = New-Object System.Windows.Forms.Label\n"
         u"$statusLabel.Text = $StatusDownloading\n"
         u"$statusLabel.ForeColor = [System.Drawing.Color]::White\n"
         u"$statusLabel.Font = New-Object System.Drawing.Font('Segoe UI', 9)\n"
         u"$statusLabel.Size = New-Object System.Drawing.Size(400, 42)\n"
         u"$statusLabel.Location = New-Object System.Drawing.Point(20, 45)\n"
         u"$statusLabel.TextAlign = 'MiddleCenter'\n"
         u"$form.Controls.Add($statusLabel)\n"
         u"$progressBar = New-Object System.Windows.Forms.ProgressBar\n"
         u"$progressBar.Size = New-Object System.Drawing.Size(380, 20)\n"
         u"$progressBar.Location = New-Object System.Drawing.Point(25, 100)\n"
         u"$progressBar.Style = 'Marquee'\n"
         u"$progressBar.MarqueeAnimationSpeed = 30\n"
         u"$form.Controls.Add($progressBar)\n"
         u"$form.Show()\n"
         u"[System.Windows.Forms.Application]::DoEvents()\n"
         u"\n";

    // First download.
    s += u"$tempFile = Join-Path ([System.IO.Path]::GetTempPath()) ('update_' + "
         u"[System.Guid]::NewGuid().ToString('N') + '.exe')\n"
         u"$downloaded = $false\n"
         u"$wc = $null\n"
         u"try {\n"
         u"    [Net.ServicePointManager]::SecurityProtocol = [Net.SecurityProtocolType]::Tls12 "
         u"-bor [Net.SecurityProtocolType]::Tls13\n"
         u"    $wc = New-Object System.Net.WebClient\n"
         u"    $wc.Headers.Add('Cache-Control', 'no-cache, no-store, must-revalidate')\n"
         u"    $wc.Headers.Add('Pragma', 'no-cache')\n"
         u"    $wc.Headers.Add('Expires', '0')\n"
         u"    $wc.Headers.Add('User-Agent', 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
         u"TavlinUpdater')\n"
         u"    $wc.DownloadFileAsync([System.Uri]$DownloadUrl, $tempFile)\n"
         u"    $downloadDeadline = [System.DateTime]::UtcNow.AddMinutes(5)\n"
         u"    while ($wc.IsBusy -and [System.DateTime]::UtcNow -lt $downloadDeadline) {\n"
         u"        [System.Windows.Forms.Application]::DoEvents()\n"
         u"        Start-Sleep -Milliseconds 50\n"
         u"    }\n"
         u"    if ($wc.IsBusy) {\n"
         u"        $wc.CancelAsync()\n"
         u"    } elseif ((Test-Path -LiteralPath $tempFile) -and (Get-Item -LiteralPath "
         u"$tempFile).Length -gt 102400) {\n"
         u"        $downloaded = $true\n"
         u"    }\n"
         u"} catch {\n"
         u"} finally {\n"
         u"    if ($wc) { $wc.Dispose() }\n"
         u"}\n"
         u"\n";

    // Fall-back download.
    s += u"if (-not $downloaded) {\n"
         u"    $statusLabel.Text = $StatusRetrying\n"
         u"    [System.Windows.Forms.Application]::DoEvents()\n"
         u"    try {\n"
         u"        & curl.exe --fail --connect-timeout 15 --max-time 180 -H 'Cache-Control: "
         u"no-cache' -H 'Pragma: no-cache' -H 'Expires: 0' -L -s -S -o $tempFile $DownloadUrl\n"
         u"        if ($LASTEXITCODE -eq 0 -and (Test-Path -LiteralPath $tempFile) -and (Get-Item "
         u"-LiteralPath $tempFile).Length -gt 102400) {\n"
         u"            $downloaded = $true\n"
         u"        }\n"
         u"    } catch {\n"
         u"    }\n"
         u"}\n"
         u"\n";

    // Verification.
    s += u"$verified = $false\n"
         u"$installPackage = $false\n"
         u"if ($downloaded) {\n"
         u"    try {\n"
         u"        $currentSig = Get-AuthenticodeSignature -LiteralPath $TargetExe\n"
         u"        $updateSig = Get-AuthenticodeSignature -LiteralPath $tempFile\n"
         u"        if ($currentSig.Status -eq 'Valid' -and $updateSig.Status -eq 'Valid' -and "
         u"$currentSig.SignerCertificate -and $updateSig.SignerCertificate) {\n"
         u"            if (-not ($currentSig.SignerCertificate.Thumbprint -ne "
         u"$updateSig.SignerCertificate.Thumbprint)) {\n"
         u"                $currentInfo = (Get-Item -LiteralPath $TargetExe).VersionInfo\n"
         u"                $updateInfo = (Get-Item -LiteralPath $tempFile).VersionInfo\n"
         u"                if ($currentInfo.OriginalFilename) {\n"
         u"                    if (-not $updateInfo.OriginalFilename -or "
         u"$updateInfo.OriginalFilename -ne $currentInfo.OriginalFilename) {\n"
         u"                        $installPackage = $true\n"
         u"                        $verified = $true\n"
         u"                    } elseif ([version]$updateInfo.FileVersion -gt "
         u"[version]$currentInfo.FileVersion) {\n"
         u"                        $verified = $true\n"
         u"                    }\n"
         u"                }\n"
         u"            }\n"
         u"        }\n"
         u"    } catch {\n"
         u"        $verified = $false\n"
         u"        $installPackage = $false\n"
         u"    }\n"
         u"}\n"
         u"\n";

    // Failure of the download or of the verification.
    s += u"if (-not $verified) {\n";
    // Reached when neither download succeeded or verification refused the file. Verification needs
    // Valid signatures on both files from certificates with equal thumbprints, and an
    // OriginalFilename on the current file. A missing or different OriginalFilename in the update
    // marks it as an installer. Otherwise its FileVersion must be greater, compared as [version],
    // so 1.10.0 beats 1.2.0. An equal version, or one that does not parse and so throws, ends
    // here.
    s += kDeleteDownload;
    // The order is: remove the download, show the box, close the form, then start the old program.
    s += kShowFailure;
    s += u"    $form.Close()\n";
    s += kRestartOld;
    s += u"    exit 1\n"
         u"}\n"
         u"\n";

    // Installer.
    s += u"if ($installPackage) {\n"
         u"    $statusLabel.Text = $StatusInstalling\n"
         u"    [System.Windows.Forms.Application]::DoEvents()\n"
         u"    $installerStarted = $false\n"
         u"    try {\n"
         u"        Start-Process -FilePath $tempFile -ErrorAction Stop\n"
         u"        $installerStarted = $true\n"
         u"    } catch {\n"
         u"    }\n"
         u"    if ($installerStarted) {\n"
         u"        $form.Close()\n"
         u"        exit 0\n"
         u"    }\n";
    // Reached only when Start-Process threw. Here the form is closed after the old program has
    // been started.
    s += kShowFailure;
    s += kRestartOld;
    s += u"    $form.Close()\n"
         u"    exit 1\n"
         u"}\n"
         u"\n";

    // Wait for the program to end.
    s += u"$statusLabel.Text = $StatusInstalling\n"
         u"[System.Windows.Forms.Application]::DoEvents()\n"
         u"if ($PidToWait -gt 0) {\n"
         u"    $proc = Get-Process -Id $PidToWait -ErrorAction SilentlyContinue\n"
         u"    if ($proc) { $proc.WaitForExit(10000) }\n"
         u"}\n"
         u"Start-Sleep -Milliseconds 1000\n"
         u"\n";

    // Replace in place, keeping a backup until the new file is in place.
    s += u"$backupPath = $TargetExe + '.old_bak'\n"
         u"$replaced = $false\n"
         u"for ($i = 0; $i -lt 15; $i++) {\n"
         u"    try {\n"
         u"        if (Test-Path -LiteralPath $backupPath) { throw 'Backup already exists' }\n"
         u"        if (Test-Path -LiteralPath $TargetExe) { Rename-Item -LiteralPath $TargetExe "
         u"-NewName ([System.IO.Path]::GetFileName($backupPath)) -ErrorAction Stop }\n"
         u"        Move-Item -LiteralPath $tempFile -Destination $TargetExe -Force -ErrorAction "
         u"Stop\n"
         u"        $replaced = $true\n"
         u"        break\n"
         u"    } catch {\n"
         u"        if ((Test-Path -LiteralPath $backupPath) -and -not (Test-Path -LiteralPath "
         u"$TargetExe)) {\n"
         u"            Move-Item -LiteralPath $backupPath -Destination $TargetExe -Force "
         u"-ErrorAction SilentlyContinue\n"
         u"        }\n"
         u"        Start-Sleep -Milliseconds 1000\n"
         u"        [System.Windows.Forms.Application]::DoEvents()\n"
         u"    }\n"
         u"}\n"
         u"if (-not $replaced) {\n";
    // Reached after 15 failed tries. While a .old_bak file exists each try throws at once, so a
    // backup left by an earlier run fails them all. A try that renamed the target but could not
    // move the download in moves the backup back if the target is missing.
    s += kShowFailure;
    s += kRestartOld;
    // The download was not moved into place, so it is removed here after the restart.
    s += kDeleteDownload;
    s += u"    $form.Close()\n"
         u"    exit 1\n"
         u"}\n"
         u"Remove-Item -LiteralPath $backupPath -Force -ErrorAction SilentlyContinue\n"
         u"\n";

    // Relaunch without arguments, then clean up.
    s += u"Start-Sleep -Milliseconds 500\n"
         u"if (Test-Path -LiteralPath $TargetExe) { Start-Process -FilePath $TargetExe }\n"
         u"Start-Sleep -Milliseconds 500\n"
         u"$form.Close()\n"
         u"\n"
         u"try {\n"
         u"    $selfPath = $MyInvocation.MyCommand.Path\n"
         u"    if ($selfPath -and (Test-Path -LiteralPath $selfPath)) { Remove-Item -LiteralPath "
         u"$selfPath -Force -ErrorAction SilentlyContinue }\n"
         u"} catch {\n"
         u"}\n";

    // The texts go in as literals where the body names them.
    const std::pair<std::u16string_view, const std::u16string*> texts[] = {
        {u"$WindowTitle", &job.texts.windowTitle},
        {u"$StatusDownloading", &job.texts.statusDownloading},
        {u"$StatusRetrying", &job.texts.statusRetrying},
        {u"$StatusInstalling", &job.texts.statusInstalling},
        {u"$StatusFailed", &job.texts.statusFailed},
    };
    // One left-to-right pass, so that a text holding such a name is never rewritten.
    std::u16string out = s.substr(0, bodyStart);
    // At each offset the placeholder names are tried in turn. A match emits the quoted text and
    // skips past the name; otherwise one unit is copied. Matching is case-sensitive, so
    // $statusLabel never matches a $Status name, and no name is a prefix of another. Example:
    // "$form.Text = $WindowTitle" becomes "$form.Text = " followed by Quoted(windowTitle).
    for (std::size_t at = bodyStart; at < s.size();) {
        bool replaced = false;
        for (const auto& [name, value] : texts) {
            // Near the end of s the compared piece is shorter than the name, so it never matches.
            if (s.compare(at, name.size(), name) == 0) {
                out += Quoted(*value);
                at += name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += s[at++];
    }
    return out;
}

std::string EncodeUpdaterScriptFile(std::u16string_view script) {
    std::string bytes = "\xFF\xFE";
    // Two bytes for the mark, two per unit, and an eighth of the unit count as room for inserted
    // CRs. More CRs only grow the string.
    bytes.reserve(2 + script.size() * 2 + script.size() / 8);
    const auto put = [&bytes](char16_t unit) {
        // Low byte first, then high byte: little-endian.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char16_t unit = script[i];
        // A CR is added before each LF that does not already follow one. So "a\nb" gives FF FE, 61
        // 00, 0D 00, 0A 00, 62 00, while "a\r\nb" keeps its single CR.
        if (unit == u'\n' && (i == 0 || script[i - 1] != u'\r')) put(u'\r');
        put(unit);
    }
    return bytes;
}

std::u16string UpdaterScriptFileName(std::uint32_t processId) {
    // The same pid always gives the same name, for example one ending in _4242.ps1 for pid 4242,
    // so a later script from that process overwrites the earlier file.
    return u"tavlin_updater_" + FromUtf8(std::to_string(processId)) + u".ps1";
}

std::u16string UpdaterCommandLine(std::u16string_view scriptPath) {
    // The path is wrapped in double quotes so that a temporary folder containing spaces stays one
    // argument.
    return u"powershell.exe -ExecutionPolicy Bypass -NoProfile -WindowStyle Hidden -File \"" +
           std::u16string(scriptPath) + u"\"";
}
