<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>InstanceLock</name>
    <message>
        <source>The Vantelo Firmware Upgrade Tool is already running. Use the window that is open, or end that program first.</source>
        <translation>Vantelo Firmware Upgrade Tool est déjà ouvert. Utilisez la fenêtre ouverte ou quittez d’abord ce programme.</translation>
    </message>
    <message>
        <source>Already running</source>
        <translation>Déjà ouvert</translation>
    </message>
</context>
<context>
    <name>LogWindowDialog</name>
    <message>
        <source>clear</source>
        <translation>effacer</translation>
    </message>
    <message>
        <source>save output</source>
        <translation>enregistrer la sortie</translation>
    </message>
    <message>
        <source>hide log</source>
        <translation>masquer le journal</translation>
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
        <translation>Enregistrer le journal</translation>
    </message>
    <message>
        <source>%1/logfile.txt</source>
        <translation>%1/logfile.txt</translation>
    </message>
    <message>
        <source>Text Files (*.txt);;All Files (*)</source>
        <translation>Fichiers texte (*.txt);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
    <message>
        <source>&lt;nobr&gt;File &apos;%1&apos;&lt;br/&gt;cannot be opened for writing.&lt;br/&gt;&lt;br/&gt;The log output could &lt;b&gt;not&lt;/b&gt; be saved!&lt;/nobr&gt;</source>
        <translation>&lt;nobr&gt;Le fichier «&#xa0;%1&#xa0;»&lt;br/&gt;ne peut pas être ouvert en écriture.&lt;br/&gt;&lt;br/&gt;Le journal n’a &lt;b&gt;pas&lt;/b&gt; pu être enregistré&#xa0;!&lt;/nobr&gt;</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Status</source>
        <translation>État</translation>
    </message>
    <message>
        <source>Starts the firmware upgrade of the connected unit</source>
        <translation>Lance la mise à jour du firmware de l’appareil connecté</translation>
    </message>
    <message>
        <source>Upgrade progress</source>
        <translation>Progression de la mise à jour</translation>
    </message>
</context>
<context>
    <name>ProgressBar</name>
    <message>
        <source>Upgrading firmware</source>
        <translation>Mise à jour en cours</translation>
    </message>
    <message>
        <source>Uploading &amp; verifying</source>
        <translation>Lecture et vérification</translation>
    </message>
    <message>
        <source>Done. Disconnect USB cable.</source>
        <translation>Terminé. Débranchez le câble USB.</translation>
    </message>
    <message>
        <source>%1 (%2 s left)</source>
        <translation>%1 (encore %2 s)</translation>
    </message>
    <message>
        <source>Restarting the unit…</source>
        <translation>Redémarrage de l’appareil…</translation>
    </message>
</context>
<context>
    <name>ReportTexts</name>
    <message>
        <source>Upgrade report</source>
        <translation>Rapport de mise à jour</translation>
    </message>
    <message>
        <source>the records of this station</source>
        <translation>les enregistrements de ce poste</translation>
    </message>
    <message>
        <source>the records of every station of the line</source>
        <translation>les enregistrements de tous les postes de la ligne</translation>
    </message>
    <message>
        <source>No attempt on record in this period.</source>
        <translation>Aucune tentative enregistrée sur cette période.</translation>
    </message>
    <message>
        <source>Attempts</source>
        <translation>Tentatives</translation>
    </message>
    <message>
        <source>Units</source>
        <translation>Appareils</translation>
    </message>
    <message>
        <source>First-pass yield</source>
        <translation>Rendement au premier passage</translation>
    </message>
    <message>
        <source>units whose first attempt in the period ended upgraded or verified</source>
        <translation>appareils dont la première tentative de la période s’est terminée par upgraded ou verified</translation>
    </message>
    <message>
        <source>Units per hour at the busiest hour</source>
        <translation>Appareils par heure à l’heure la plus chargée</translation>
    </message>
    <message>
        <source>%1 (UTC)</source>
        <translation>%1 (UTC)</translation>
    </message>
    <message>
        <source>Attempts per hour</source>
        <translation>Tentatives par heure</translation>
    </message>
    <message>
        <source>Attempts per day</source>
        <translation>Tentatives par jour</translation>
    </message>
    <message>
        <source>Hour (UTC)</source>
        <translation>Heure (UTC)</translation>
    </message>
    <message>
        <source>Day (UTC)</source>
        <translation>Jour (UTC)</translation>
    </message>
    <message>
        <source>%1 attempts in %2 bars, each stacked by result.</source>
        <translation>%1 tentatives en %2 barres, chacune empilée par résultat.</translation>
    </message>
    <message>
        <source>First-pass yield by station</source>
        <translation>Rendement au premier passage par poste</translation>
    </message>
    <message>
        <source>Station</source>
        <translation>Poste</translation>
    </message>
    <message>
        <source>Yield (%)</source>
        <translation>Rendement (%)</translation>
    </message>
    <message>
        <source>Reasons of failures and refusals</source>
        <translation>Raisons des échecs et des refus</translation>
    </message>
    <message>
        <source>(no reason given)</source>
        <translation>(aucune raison donnée)</translation>
    </message>
    <message>
        <source>Time to %1 by station</source>
        <translation>Durée pour %1 par poste</translation>
    </message>
    <message>
        <source>identify</source>
        <translation>identifier</translation>
    </message>
    <message>
        <source>write</source>
        <translation>écrire</translation>
    </message>
    <message>
        <source>come back</source>
        <translation>revenir</translation>
    </message>
    <message>
        <source>read back</source>
        <translation>relire</translation>
    </message>
    <message>
        <source>Seconds</source>
        <translation>Secondes</translation>
    </message>
    <message>
        <source>The unit&apos;s own pace</source>
        <translation>Rythme propre de l’appareil</translation>
    </message>
    <message>
        <source>For each station the range of the middle half of the times, the median and the whiskers to the least and greatest; the unit&apos;s own pace is %1 s.</source>
        <translation>Pour chaque poste, l’étendue de la moitié centrale des durées, la médiane et les moustaches jusqu’à la plus courte et la plus longue&#xa0;; le rythme propre de l’appareil est de %1 s.</translation>
    </message>
    <message>
        <source>Failures by bus path</source>
        <translation>Échecs par chemin de bus</translation>
    </message>
    <message>
        <source>Station and bus path</source>
        <translation>Poste et chemin de bus</translation>
    </message>
    <message>
        <source>Units to look at</source>
        <translation>Appareils à examiner</translation>
    </message>
    <message>
        <source>Units whose last attempt in the period did not end upgraded or verified.</source>
        <translation>Appareils dont la dernière tentative de la période ne s’est pas terminée par upgraded ou verified.</translation>
    </message>
    <message>
        <source>None: the last attempt on every unit ended whole.</source>
        <translation>Aucun&#xa0;: la dernière tentative sur chaque appareil a abouti.</translation>
    </message>
    <message>
        <source>Serial</source>
        <translation>Numéro de série</translation>
    </message>
    <message>
        <source>Last attempt (UTC)</source>
        <translation>Dernière tentative (UTC)</translation>
    </message>
    <message>
        <source>Bus path</source>
        <translation>Chemin de bus</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Résultat</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Raison</translation>
    </message>
    <message>
        <source>The tool&apos;s words</source>
        <translation>Message de l’outil</translation>
    </message>
    <message>
        <source>Period</source>
        <translation>Période</translation>
    </message>
    <message>
        <source>Stations</source>
        <translation>Postes</translation>
    </message>
    <message>
        <source>Carried firmware</source>
        <translation>Micrologiciel embarqué</translation>
    </message>
    <message>
        <source>Page made</source>
        <translation>Page créée</translation>
    </message>
    <message>
        <source>%1 to %2</source>
        <translation>du %1 au %2</translation>
    </message>
    <message>
        <source>the first record</source>
        <translation>le premier enregistrement</translation>
    </message>
    <message>
        <source>now</source>
        <translation>maintenant</translation>
    </message>
    <message>
        <source>en</source>
        <comment>the language of this translation</comment>
        <translation>fr</translation>
    </message>
    <message>
        <source>Attempts per week</source>
        <translation>Tentatives par semaine</translation>
    </message>
    <message>
        <source>Week from Monday (UTC)</source>
        <translation>Semaine à partir du lundi (UTC)</translation>
    </message>
    <message>
        <source>Attempts per month</source>
        <translation>Tentatives par mois</translation>
    </message>
    <message>
        <source>Month (UTC)</source>
        <translation>Mois (UTC)</translation>
    </message>
    <message>
        <source>Cumulative %</source>
        <translation>Cumul %</translation>
    </message>
    <message>
        <source>Reason, as numbered below</source>
        <translation>Raison, numérotée ci-dessous</translation>
    </message>
</context>
<context>
    <name>SettingsTexts</name>
    <message>
        <source>Firmware upgrade</source>
        <translation>Mise à jour du firmware</translation>
    </message>
    <message>
        <source>Firmware version:</source>
        <translation>Version firmware&#xa0;:</translation>
    </message>
    <message>
        <source>Follow the steps below
to upgrade your product.</source>
        <translation>Suivez les étapes ci-dessous
pour mettre à jour votre appareil.</translation>
    </message>
    <message>
        <source>1. Disconnect power cable</source>
        <translation>1. Débrancher l’alimentation</translation>
    </message>
    <message>
        <source>2. Press &quot;Settings&quot; while
    connecting power cable</source>
        <translation>2. Maintenir «&#xa0;Settings&#xa0;» appuyé
    en branchant l’alimentation</translation>
    </message>
    <message>
        <source>3. Connect USB cable</source>
        <translation>3. Brancher le câble USB</translation>
    </message>
    <message>
        <source>4. Click here to start upgrade</source>
        <translation>4. Cliquer ici pour démarrer</translation>
    </message>
    <message>
        <source>The USB cable must have a &apos;Micro B&apos; plug and a &apos;Type A&apos; plug.</source>
        <translation>Le câble USB doit avoir une fiche «&#xa0;Micro B&#xa0;» et une fiche «&#xa0;Type A&#xa0;».</translation>
    </message>
    <message>
        <source>Connected to a %1.</source>
        <translation>Connecté à un %1.</translation>
    </message>
    <message>
        <source>Connected to a %1 with firmware version %2</source>
        <translation>Connecté à un %1, version du firmware %2</translation>
    </message>
    <message>
        <source>Connected to a %1 with unknown firmware version.</source>
        <translation>Connecté à un %1, version du firmware inconnue.</translation>
    </message>
    <message>
        <source>Simulator mode</source>
        <translation>Mode simulateur</translation>
    </message>
    <message>
        <source>Debug mode</source>
        <translation>Mode débogage</translation>
    </message>
</context>
<context>
    <name>StatusTexts</name>
    <message>
        <source>The unit is connected, but Windows does not let this tool open it.
Bind its DFU bootloader to WinUSB once with Zadig (zadig.akeo.ie), then reconnect the unit.</source>
        <translation>L’appareil est connecté, mais Windows ne laisse pas cet outil y accéder.
Associez une fois son bootloader DFU à WinUSB avec Zadig (zadig.akeo.ie), puis reconnectez l’appareil.</translation>
    </message>
    <message>
        <source>The unit is connected, but you have no permission to open it.
Install the udev rule (scripts/install-udev-rule.sh), then reconnect the unit.</source>
        <translation>L’appareil est connecté, mais vous n’avez pas le droit d’y accéder.
Installez la règle udev (scripts/install-udev-rule.sh), puis reconnectez l’appareil.</translation>
    </message>
    <message>
        <source>Simulator mode needs bash, and none was found on PATH.
Install one (e.g. Git for Windows) or start the program without &quot;-s&quot;.</source>
        <translation>Le mode simulateur a besoin de bash, introuvable dans le PATH.
Installez-le (par ex. avec Git for Windows) ou démarrez le programme sans «&#xa0;-s&#xa0;».</translation>
    </message>
    <message>
        <source>More than one unit is connected.
Connect only the unit that you want to upgrade.</source>
        <translation>Plusieurs appareils sont connectés.
Ne connectez que l’appareil à mettre à jour.</translation>
    </message>
    <message>
        <source>More than one unit is connected, two of them with the same serial number.
Connect only the unit that you want to upgrade.</source>
        <translation>Plusieurs appareils sont connectés, dont deux avec le même numéro de série.
Ne connectez que l’appareil à mettre à jour.</translation>
    </message>
    <message>
        <source>The upgrade was cut off: the unit will not work until its firmware is written again.
Start the unit in bootloader mode, connect it, then click the upgrade button.</source>
        <translation>La mise à jour a été interrompue&#xa0;: l’appareil ne fonctionnera pas tant que son firmware n’aura pas été réécrit.
Démarrez-le en mode bootloader, connectez-le, puis cliquez sur le bouton de mise à jour.</translation>
    </message>
    <message>
        <source>The unit could not be read.
Disconnect it and connect it again.</source>
        <translation>Impossible de lire l’appareil.
Déconnectez-le, puis reconnectez-le.</translation>
    </message>
    <message>
        <source>The helper program dfu-util cannot run, so no unit can be upgraded.
Reason: %1</source>
        <translation>Le programme auxiliaire dfu-util ne peut pas s’exécuter&#xa0;: aucun appareil ne peut être mis à jour.
Raison&#xa0;: %1</translation>
    </message>
    <message>
        <source>Cannot create the working folder %1: %2
No unit can be upgraded. Check the temporary folder (TMPDIR).</source>
        <translation>Impossible de créer le dossier de travail %1&#xa0;: %2
Aucun appareil ne peut être mis à jour. Vérifiez le dossier temporaire (TMPDIR).</translation>
    </message>
    <message>
        <source>Verification failed: the unit does not hold firmware version %1.
Click the upgrade button to write the firmware again.</source>
        <translation>Échec de la vérification&#xa0;: l’appareil n’a pas la version de firmware %1.
Cliquez sur le bouton de mise à jour pour réécrire le firmware.</translation>
    </message>
    <message>
        <source>Connected to a %1.
This tool upgrades only the %2.</source>
        <translation>Connecté à un %1.
Cet outil ne met à jour que le %2.</translation>
    </message>
    <message>
        <source>This unit cannot be identified: its identity area is blank.
Please contact service.</source>
        <translation>Impossible d’identifier cet appareil&#xa0;: sa zone d’identification est vide.
Veuillez contacter le service après-vente.</translation>
    </message>
    <message>
        <source>The firmware is still being written. Do not disconnect the unit.</source>
        <translation>Le firmware est encore en cours d’écriture. Ne débranchez pas l’appareil.</translation>
    </message>
    <message>
        <source>The program&apos;s files are damaged, so no unit can be upgraded.
Reinstall the program.</source>
        <translation>Les fichiers du programme sont endommagés&#xa0;: aucun appareil ne peut être mis à jour.
Réinstallez le programme.</translation>
    </message>
    <message>
        <source>The unit is connected, but you have no permission to open it.
Reconnect the unit. If that does not help, reload the udev rules or restart the computer.</source>
        <translation>L’appareil est connecté, mais vous n’avez pas le droit d’y accéder.
Reconnectez l’appareil. Si cela ne suffit pas, rechargez les règles udev ou redémarrez l’ordinateur.</translation>
    </message>
    <message>
        <source>Cannot unpack %1 into %2: %3
Free %4 there, or set %5 to a folder with more room.</source>
        <translation>Impossible de décompresser %1 dans %2&#xa0;: %3
Libérez %4 dans ce dossier ou faites pointer %5 vers un dossier qui a plus de place.</translation>
    </message>
    <message>
        <source>%1 KB</source>
        <translation>%1&#xa0;Ko</translation>
    </message>
    <message>
        <source>The firmware could not be written; the unit was not changed.
Click the upgrade button to try again.</source>
        <translation>Le firmware n’a pas pu être écrit&#xa0;; l’appareil n’a pas été modifié.
Cliquez sur le bouton de mise à jour pour réessayer.</translation>
    </message>
    <message>
        <source>The firmware is written; the unit is restarting.
Keep it connected: it is read back next.</source>
        <translation>Le firmware est écrit&#xa0;; l’appareil redémarre.
Laissez-le connecté&#xa0;: il va maintenant être relu.</translation>
    </message>
    <message>
        <source>The unit did not come back within %1 s after the write.
Start it in bootloader mode and connect it again to check it.</source>
        <translation>L’appareil n’est pas revenu dans les %1 s suivant l’écriture.
Démarrez-le en mode bootloader et reconnectez-le pour le vérifier.</translation>
    </message>
    <message>
        <source>The last upgrade was cut off: write the firmware again.
Click the upgrade button.</source>
        <translation>La dernière mise à jour a été interrompue&#xa0;: réécrivez le firmware.
Cliquez sur le bouton de mise à jour.</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1&#xa0;Mo</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is write-protected (sectors %1): the firmware cannot be written.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>La mémoire flash de l’appareil est protégée en écriture (secteurs %1) : le firmware ne peut pas être écrit.
Un déverrouillage en service retire la protection et efface l’appareil ; cet outil ne le fait jamais.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is read-protected: its firmware can be neither written nor read back.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>La mémoire flash de l’appareil est protégée en lecture : son firmware ne peut être ni écrit ni relu.
Un déverrouillage en service retire la protection et efface l’appareil ; cet outil ne le fait jamais.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash could not be erased: the unit will not work until its firmware is written again.
Click the upgrade button to write it again.</source>
        <translation>La mémoire flash de l’appareil n’a pas pu être effacée&#xa0;: l’appareil ne fonctionnera pas tant que son firmware n’aura pas été réécrit.
Cliquez sur le bouton de mise à jour pour le réécrire.</translation>
    </message>
    <message>
        <source>The unit could not be read back, so its firmware was not checked.
Disconnect it and connect it again to read it again.</source>
        <translation>L’appareil n’a pas pu être relu, son firmware n’a donc pas été vérifié.
Débranchez-le et rebranchez-le pour le relire.</translation>
    </message>
    <message>
        <source>Transfers to this unit failed twice on this USB port. Connect it to another port, directly (not through a hub).</source>
        <translation>Les transferts vers cet appareil ont échoué deux fois sur ce port USB. Branchez-le sur un autre port, directement (sans passer par un hub).</translation>
    </message>
    <message>
        <source>The upgrade was cut off and the unit could not be read back: write its firmware again.
Start the unit in bootloader mode, connect it, then click the upgrade button.</source>
        <translation>La mise à jour a été interrompue et l’appareil n’a pas pu être relu&#xa0;: réécrivez son firmware.
Démarrez-le en mode bootloader, connectez-le, puis cliquez sur le bouton de mise à jour.</translation>
    </message>
    <message>
        <source>The unit&apos;s flash is write-protected (sector %1): the firmware cannot be written.
A service unprotect removes the protection and erases the unit; this tool never does it.</source>
        <translation>La mémoire flash de l’appareil est protégée en écriture (secteur %1) : le firmware ne peut pas être écrit.
Un déverrouillage en service retire la protection et efface l’appareil ; cet outil ne le fait jamais.</translation>
    </message>
</context>
</TS>
