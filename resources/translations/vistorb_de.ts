<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>vistorb::CVistorbDlg</name>
    <message>
        <source>Open</source>
        <translation>Kamera-Video öffnen</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Input video attributes:</source>
        <translation>Kamera-Video Details:</translation>
    </message>
    <message>
        <source>Output video attributes:</source>
        <translation>usgangs-Video Details:</translation>
    </message>
    <message>
        <source>Name：</source>
        <translation>Dateiname：</translation>
    </message>
    <message>
        <source>Path ：</source>
        <translation>Pfad：</translation>
    </message>
    <message>
        <source>Size  ：</source>
        <translation>Größe ：</translation>
    </message>
    <message>
        <source>Width：</source>
        <translation>Auflösung (Breite)：</translation>
    </message>
    <message>
        <source>Height：</source>
        <translation>Auflösung (Höhe) ：</translation>
    </message>
    <message>
        <source>Path :</source>
        <translation>Pfad :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Auflösung (Breite):</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Auflösung (Höhe) :</translation>
    </message>
    <message>
        <source>Progress：</source>
        <translation>Fortschritt：</translation>
    </message>
    <message>
        <source>&amp;About Vistorb...</source>
        <translation>&amp;Info über VistorbDemo...</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existiert bereits.
Soll die Datei ersetzt werden?</translation>
    </message>
</context>
<context>
    <name>vistorb::Setting</name>
    <message>
        <source>Set:</source>
        <translation>Einstellungen：</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Ausgabeformat:</translation>
    </message>
    <message>
        <source>Whether to compress the width of the output image:</source>
        <translation>Finales Video kompremieren:</translation>
    </message>
    <message>
        <source>Out Path:</source>
        <translation>Speicherort:</translation>
    </message>
    <message>
        <source>Cylinder</source>
        <translation>Zylindrisch </translation>
    </message>
    <message>
        <source>Panorama</source>
        <translation>Panirama (YouTube)</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>vistorb::CAboutDlg</name>
    <message>
        <source>About Vistorb</source>
        <translation>Info über Vistorb</translation>
    </message>
    <message>
        <source>Vistorb, Version 1.0</source>
        <translation>VistorbDemo, Version 1.0</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>vistorb::CVistorbApp</name>
    <message>
        <source>Vistorb</source>
        <translation>VistorbDemo</translation>
    </message>
</context>
</TS>
