<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>InstanceLock</name>
    <message>
        <source>The Vantelo Firmware Upgrade Tool is already running. Use the window that is open, or end that program first.</source>
        <translation>Das Vantelo Firmware Upgrade Tool läuft bereits. Verwenden Sie das geöffnete Fenster oder beenden Sie zuerst das andere Programm.</translation>
    </message>
    <message>
        <source>Already running</source>
        <translation>Läuft bereits</translation>
    </message>
</context>
<context>
    <name>LogWindowDialog</name>
    <message>
        <source>clear</source>
        <translation>leeren</translation>
    </message>
    <message>
        <source>save output</source>
        <translation>Ausgabe speichern</translation>
    </message>
    <message>
        <source>hide log</source>
        <translation>Protokoll ausblenden</translation>
    </message>
    <message>
        <source>Debug: %1</source>
        <translation>Debug: %1</translation>
    </message>
    <message>
        <source>Warning: %1</source>
        <translation>Warning: %1</translation>
    </message>
    <message>
        <source>CRITICAL: %1</source>
        <translation>CRITICAL: %1</translation>
    </message>
    <message>
        <source>FATAL: %1</source>
        <translation>FATAL: %1</translation>
    </message>
    <message>
        <source>%1</source>
        <translation>%1</translation>
    </message>
    <message>
        <source>Save Log Output</source>
        <translation>Protokoll speichern</translation>
    </message>
    <message>
        <source>%1/logfile.txt</source>
        <translation>%1/logfile.txt</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Textdateien (*.txt);;Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;cannot be opened for writing.&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Die Datei „%1“&lt;br/&gt;kann nicht zum Schreiben geöffnet werden.&lt;br/&gt;&lt;br/&gt;Das Protokoll konnte &lt;b&gt;nicht&lt;/b&gt; gespeichert werden!&lt;/nobr&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Starts the firmware upgrade of the connected unit</source>
        <translation>Startet das Firmware-Update des verbundenen Geräts</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>Fortschritt des Updates</translation>
    </message>
</context>
<context>
    <name>ProgressBar</name>
    <message>
        <source>Upgrading firmware</source>
        <translation>Firmware-Update läuft</translation>
    </message>
    <message>
        <source>Uploading &amp; verifying</source>
        <translation>Auslesen und Prüfen</translation>
    </message>
    <message>
        <source>Done. Disconnect USB cable.</source>
        <translation>Fertig. USB-Kabel abziehen.</translation>
    </message>
    <message>
        <source>%1 (%2 s left)</source>
        <translation>%1 (noch %2 s)</translation>
    </message>
    <message>
        <source>Restarting the unit…</source>
        <translation>Gerät startet neu …</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>Upgrade report</source>
        <translation>Upgrade-Bericht</translation>
    </message>
    <message>
        <source>the records of this station</source>
        <translation>die Aufzeichnungen dieser Station</translation>
    </message>
    <message>
        <source>the records of every station of the line</source>
        <translation>die Aufzeichnungen aller Stationen der Linie</translation>
    </message>
    <message>
        <source>No attempt on record in this period.</source>
        <translation>In diesem Zeitraum ist kein Versuch aufgezeichnet.</translation>
    </message>
    <message>
        <source>Attempts</source>
        <translation>Versuche</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Geräte</translation>
    </message>
    <message>
        <source>First-pass yield</source>
        <translation>Erstdurchlaufquote</translation>
    </message>
    <message>
        <source>units whose first attempt in the period ended upgraded or verified</source>
        <translation>Geräte, deren erster Versuch im Zeitraum mit upgraded oder verified endete</translation>
    </message>
    <message>
        <source>Units per hour at the busiest hour</source>
        <translation>Geräte pro Stunde in der stärksten Stunde</translation>
    </message>
    <message>
        <source>%1 (UTC)</source>
        <translation>%1 (UTC)</translation>
    </message>
    <message>
        <source>Attempts per hour</source>
        <translation>Versuche pro Stunde</translation>
    </message>
    <message>
        <source>Attempts per day</source>
        <translation>Versuche pro Tag</translation>
    </message>
    <message>
        <source>Hour (UTC)</source>
        <translation>Stunde (UTC)</translation>
    </message>
    <message>
        <source>Day (UTC)</source>
        <translation>Tag (UTC)</translation>
    </message>
    <message>
        <source>%1 attempts in %2 bars, each stacked by result.</source>
        <translation>%1 Versuche in %2 Balken, jeder nach Ergebnis gestapelt.</translation>
    </message>
    <message>
        <source>First-pass yield by station</source>
        <translation>Erstdurchlaufquote nach Station</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Station</translation>
    </message>
    <message>
        <source>Yield (%)</source>
        <translation>Quote (%)</translation>
    </message>
    <message>
        <source>Reasons of failures and refusals</source>
        <translation>Gründe für Fehlschläge und Ablehnungen</translation>
    </message>
    <message>
        <source>(no reason given)</source>
        <translation>(kein Grund angegeben)</translation>
    </message>
    <message>
        <source>Time to %1 by station</source>
        <translation>Zeit zum %1 nach Station</translation>
    </message>
    <message>
        <source>identify</source>
        <translation>Erkennen</translation>
    </message>
    <message>
        <source>write</source>
        <translation>Schreiben</translation>
    </message>
    <message>
        <source>come back</source>
        <translation>Zurückkommen</translation>
    </message>
    <message>
        <source>read back</source>
        <translation>Zurücklesen</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Sekunden</translation>
    </message>
    <message>
        <source>The unit&apos;s own pace</source>
        <translation>Eigenes Tempo des Geräts</translation>
    </message>
    <message>
        <source>For each station the range of the middle half of the times, the median and the whiskers to the least and greatest; the unit&apos;s own pace is %1 s.</source>
        <translation>Für jede Station der Bereich der mittleren Hälfte der Zeiten, der Median und die Antennen bis zur kleinsten und größten; das eigene Tempo des Geräts ist %1 s.</translation>
    </message>
    <message>
        <source>Failures by bus path</source>
        <translation>Fehlschläge nach Buspfad</translation>
    </message>
    <message>
        <source>Station and bus path</source>
        <translation>Station und Buspfad</translation>
    </message>
    <message>
        <source>Units to look at</source>
        <translation>Zu prüfende Geräte</translation>
    </message>
    <message>
        <source>Units whose last attempt in the period did not end upgraded or verified.</source>
        <translation>Geräte, deren letzter Versuch im Zeitraum nicht mit upgraded oder verified endete.</translation>
    </message>
    <message>
        <source>None: the last attempt on every unit ended whole.</source>
        <translation>Keine: der letzte Versuch an jedem Gerät endete vollständig.</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>Last attempt (UTC)</source>
        <translation>Letzter Versuch (UTC)</translation>
    </message>
    <message>
        <source>Bus path</source>
        <translation>Buspfad</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>The tool&apos;s words</source>
        <translation>Meldung des Werkzeugs</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Zeitraum</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>Stationen</translation>
    </message>
    <message>
        <source>Carried firmware</source>
        <translation>Mitgelieferte Firmware</translation>
    </message>
    <message>
        <source>Page made</source>
        <translation>Seite erstellt</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>%1 bis %2</translation>
    </message>
    <message>
        <source>the first record</source>
        <translation>die erste Aufzeichnung</translation>
    </message>
    <message>
        <source>now</source>
        <translation>jetzt</translation>
    </message>
    <message>
        <source>en</source>
        <comment>the language of this translation</comment>
        <translation>de</translation>
    </message>
    <message>
        <source>Attempts per week</source>
        <translation>Versuche pro Woche</translation>
    </message>
    <message>
        <source>Week from Monday (UTC)</source>
        <translation>Woche ab Montag (UTC)</translation>
    </message>
    <message>
        <source>Attempts per month</source>
        <translation>Versuche pro Monat</translation>
    </message>
    <message>
        <source>Month (UTC)</source>
        <translation>Monat (UTC)</translation>
    </message>
    <message>
        <source>Cumulative %</source>
        <translation>Kumuliert %</translation>
    </message>
    <message>
        <source>Reason, as numbered below</source>
        <translation>Grund, nummeriert wie unten</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Firmware upgrade</source>
        <translation>Firmware-Update</translation>
    </message>
    <message>
        <source>Firmware version:</source>
        <translation>Firmwareversion:</translation>
    </message>
    <message>
        <source>Follow the steps below
to upgrade your product.</source>
        <translation>Folgen Sie den Schritten unten,
um Ihr Gerät zu aktualisieren.</translation>
    </message>
    <message>
        <source>1. Disconnect power cable</source>
        <translation>1. Stromkabel abziehen</translation>
    </message>
    <message>
        <source>2. Press &quot;Settings&quot; while
    connecting power cable</source>
        <translation>2. „Settings“ gedrückt halten und
    dabei das Stromkabel anschließen</translation>
    </message>
    <message>
        <source>3. Connect USB cable</source>
        <translation>3. USB-Kabel verbinden</translation>
    </message>
    <message>
        <source>4. Click here to start upgrade</source>
        <translation>4. Zum Starten hier klicken</translation>
    </message>
    <message>
        <source>The USB cable must have a &apos;Micro B&apos; plug and a &apos;Type A&apos; plug.</source>
        <translation>Das USB-Kabel muss einen „Micro-B“- und einen „Typ-A“-Stecker haben.</translation>
    </message>
    <message>
        <source>Connected to a %1.</source>
        <translation>Verbunden mit einem %1.</translation>
    </message>
    <message>
        <source>Connected to a %1 with firmware version %2</source>
        <translation>Verbunden mit einem %1, Firmwareversion %2</translation>
    </message>
    <message>
        <source>Connected to a %1 with unknown firmware version.</source>
        <translation>Verbunden mit einem %1, Firmwareversion unbekannt.</translation>
    </message>
    <message>
        <source>Simulator mode</source>
        <translation>Simulatormodus</translation>
    </message>
    <message>
        <source>Debug mode</source>
        <translation>Debug-Modus</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>The unit is connected, but Windows does not let this tool open it.
Bind its DFU bootloader to WinUSB once with Zadig (zadig.akeo.ie), then reconnect the unit.</source>
        <translation>Das Gerät ist verbunden, aber Windows lässt dieses Programm nicht darauf zugreifen.
Binden Sie seinen DFU-Bootloader einmalig mit Zadig (zadig.akeo.ie) an WinUSB und verbinden Sie es neu.</translation>
    </message>
    <message>
        <source>The unit is connected, but you have no permission to open it.
Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit.</source>
        <translation>Das Gerät ist verbunden, aber Sie haben keine Berechtigung, darauf zuzugreifen.
Installieren Sie die udev-Regel (scripts/install-udev-rule.sh) und verbinden Sie das Gerät neu.</translation>
    </message>
    <message>
        <source>Simulator mode needs bash, and none was found on PATH.
Install one (e.g. Git for Windows) or start the program without &quot;-s&quot;.</source>
        <translation>Der Simulatormodus braucht bash, aber im PATH wurde keines gefunden.
Installieren Sie es (z. B. mit Git for Windows) oder starten Sie das Programm ohne „-s“.</translation>
    </message>
    <message>
        <source>More than one unit is connected.
Connect only the unit that you want to upgrade.</source>
        <translation>Es ist mehr als ein Gerät verbunden.
Verbinden Sie nur das Gerät, das Sie aktualisieren möchten.</translation>
    </message>
    <message>
        <source>More than one unit is connected, two of them with the same serial number.
Connect only the unit that you want to upgrade.</source>
        <translation>Es ist mehr als ein Gerät verbunden, zwei davon mit derselben Seriennummer.
Verbinden Sie nur das Gerät, das Sie aktualisieren möchten.</translation>
    </message>
    <message>
        <source>The upgrade was cut off: the unit will not work until its firmware is written again.
Start the unit in bootloader mode, connect it, then click the upgrade button.</source>
        <translation>Das Update wurde abgebrochen: Das Gerät funktioniert erst wieder, wenn seine Firmware neu geschrieben ist.
Starten Sie es im Bootloader-Modus, verbinden Sie es und klicken Sie dann auf die Update-Schaltfläche.</translation>
    </message>
    <message>
        <source>The unit could not be read.
Disconnect it and connect it again.</source>
        <translation>Das Gerät konnte nicht gelesen werden.
Trennen Sie es und verbinden Sie es erneut.</translation>
    </message>
    <message>
        <source>The helper program dfu-util cannot run, so no unit can be upgraded.
Reason: %1</source>
        <translation>Das Hilfsprogramm dfu-util kann nicht laufen, daher kann kein Gerät aktualisiert werden.
Grund: %1</translation>
    </message>
    <message>
        <source>Cannot create the working folder %1: %2
No unit can be upgraded. Check the temporary folder (TMPDIR).</source>
        <translation>Der Arbeitsordner %1 kann nicht angelegt werden: %2
Kein Gerät kann aktualisiert werden. Prüfen Sie den temporären Ordner (TMPDIR).</translation>
    </message>
    <message>
        <source>Verification failed: the unit does not hold firmware version %1.
Click the upgrade button to write the firmware again.</source>
        <translation>Prüfung fehlgeschlagen: Das Gerät hat nicht die Firmwareversion %1.
Klicken Sie auf die Update-Schaltfläche, um die Firmware erneut zu schreiben.</translation>
    </message>
    <message>
        <source>Connected to a %1.
This tool upgrades only the %2.</source>
        <translation>Verbunden mit einem %1.
Dieses Programm aktualisiert nur den %2.</translation>
    </message>
    <message>
        <source>This unit cannot be identified: its identity area is blank.
Please contact service.</source>
        <translation>Dieses Gerät lässt sich nicht identifizieren: Sein Kennungsbereich ist leer.
Bitte wenden Sie sich an den Service.</translation>
    </message>
    <message>
        <source>The firmware is still being written. Do not disconnect the unit.</source>
        <translation>Die Firmware wird noch geschrieben. Trennen Sie das Gerät nicht.</translation>
    </message>
    <message>
        <source>The program&apos;s files are damaged, so no unit can be upgraded.
Reinstall the program.</source>
        <translation>Die Dateien des Programms sind beschädigt, daher kann kein Gerät aktualisiert werden.
Installieren Sie das Programm neu.</translation>
    </message>
    <message>
        <source>The unit is connected, but you have no permission to open it.
Reconnect the unit. If that does not help, reload the udev rules or restart the computer.</source>
        <translation>Das Gerät ist verbunden, aber Sie haben keine Berechtigung, darauf zuzugreifen.
Verbinden Sie das Gerät neu. Hilft das nicht, laden Sie die udev-Regeln neu oder starten Sie den Computer neu.</translation>
    </message>
    <message>
        <source>Cannot unpack %1 into %2: %3
Free %4 there, or set %5 to a folder with more room.</source>
        <translation>%1 kann nicht nach %2 entpackt werden: %3
Geben Sie dort %4 frei oder setzen Sie %5 auf einen Ordner mit mehr Platz.</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>The firmware could not be written; the unit was not changed.
Click the upgrade button to try again.</source>
        <translation>Die Firmware konnte nicht geschrieben werden; das Gerät wurde nicht verändert.
Klicken Sie auf die Update-Schaltfläche, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>The firmware is written; the unit is restarting.
Keep it connected: it is read back next.</source>
        <translation>Die Firmware ist geschrieben; das Gerät startet neu.
Lassen Sie es verbunden: Es wird als Nächstes ausgelesen.</translation>
    </message>
    <message>
        <source>The unit did not come back within %1 s after the write.
Start it in bootloader mode and connect it again to check it.</source>
        <translation>Das Gerät hat sich nach dem Schreiben nicht innerhalb von %1 s zurückgemeldet.
Starten Sie es im Bootloader-Modus und verbinden Sie es erneut, um es zu prüfen.</translation>
    </message>
    <message>
        <source>The last upgrade was cut off: write the firmware again.
Click the upgrade button.</source>
        <translation>Das letzte Update wurde abgebrochen: Schreiben Sie die Firmware erneut.
Klicken Sie auf die Update-Schaltfläche.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is write-protected (sectors %1): the firmware cannot be written.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>Der Flash-Speicher des Geräts ist schreibgeschützt (Sektoren %1): die Firmware kann nicht geschrieben werden.
Ein Service-Unprotect hebt den Schutz auf und löscht das Gerät; dieses Programm tut das nie.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is read-protected: its firmware can be neither written nor read back.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>Der Flash-Speicher des Geräts ist lesegeschützt: seine Firmware kann weder geschrieben noch zurückgelesen werden.
Ein Service-Unprotect hebt den Schutz auf und löscht das Gerät; dieses Programm tut das nie.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash could not be erased: the unit will not work until its firmware is written again.
Click the upgrade button to write it again.</source>
        <translation>Der Flash-Speicher des Geräts konnte nicht gelöscht werden: Das Gerät funktioniert erst wieder, wenn seine Firmware neu geschrieben ist.
Klicken Sie auf die Update-Schaltfläche, um sie neu zu schreiben.</translation>
    </message>
    <message>
        <source>The unit could not be read back, so its firmware was not checked.
Disconnect it and connect it again to read it again.</source>
        <translation>Das Gerät konnte nicht zurückgelesen werden, daher wurde seine Firmware nicht geprüft.
Trennen Sie es und schließen Sie es wieder an, um es erneut zu lesen.</translation>
    </message>
    <message>
        <source>Transfers to this unit failed twice on this USB port. Connect it to another port, directly (not through a hub).</source>
        <translation>Übertragungen zu diesem Gerät sind an diesem USB-Anschluss zweimal fehlgeschlagen. Schließen Sie es an einen anderen Anschluss an, direkt (nicht über einen Hub).</translation>
    </message>
    <message>
        <source>The upgrade was cut off and the unit could not be read back: write its firmware again.
Start the unit in bootloader mode, connect it, then click the upgrade button.</source>
        <translation>Das Update wurde abgebrochen, und das Gerät konnte nicht zurückgelesen werden: Schreiben Sie seine Firmware neu.
Starten Sie es im Bootloader-Modus, verbinden Sie es und klicken Sie dann auf die Update-Schaltfläche.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is write-protected (sector %1): the firmware cannot be written.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>Der Flash-Speicher des Geräts ist schreibgeschützt (Sektor %1): die Firmware kann nicht geschrieben werden.
Ein Service-Unprotect hebt den Schutz auf und löscht das Gerät; dieses Programm tut das nie.</translation>
    </message>
</context>
</TS>
