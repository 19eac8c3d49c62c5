<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>vistorb::CVistorbDlg</name>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Installer</translation>
    </message>
    <message>
        <source>Input video attributes:</source>
        <translation>Attributs vidéo initiale:</translation>
    </message>
    <message>
        <source>Output video attributes:</source>
        <translation>Attributs vidéo sortie:</translation>
    </message>
    <message>
        <source>Name：</source>
        <translation>Nom：</translation>
    </message>
    <message>
        <source>Path ：</source>
        <translation>Chemin：</translation>
    </message>
    <message>
        <source>Size  ：</source>
        <translation>Taille  ：</translation>
    </message>
    <message>
        <source>Width：</source>
        <translation>Largeur：</translation>
    </message>
    <message>
        <source>Height：</source>
        <translation>Longueur：</translation>
    </message>
    <message>
        <source>Path :</source>
        <translation>Chemin :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Largeur:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Longueur:</translation>
    </message>
    <message>
        <source>Progress：</source>
        <translation>Progrès：</translation>
    </message>
    <message>
        <source>&amp;About Vistorb...</source>
        <translation>&amp;À propos de VistorbDemo...</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 existe déjà.
Voulez-vous le remplacer ?</translation>
    </message>
</context>
<context>
    <name>vistorb::Setting</name>
    <message>
        <source>Set:</source>
        <translation>Installer:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Whether to compress the width of the output image:</source>
        <translation>Compresser la largeur ou sortie image:</translation>
    </message>
    <message>
        <source>Out Path:</source>
        <translation>Chemin de sortie:</translation>
    </message>
    <message>
        <source>Cylinder</source>
        <translation>Cylindre</translation>
    </message>
    <message>
        <source>Panorama</source>
        <translation>Panorama</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NON</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>OUI</translation>
    </message>
</context>
<context>
    <name>vistorb::CAboutDlg</name>
    <message>
        <source>About Vistorb</source>
        <translation>À propos de VistorbDemo</translation>
    </message>
    <message>
        <source>Vistorb, Version 1.0</source>
        <translation>VistorbDemo, version 1.0</translation>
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
