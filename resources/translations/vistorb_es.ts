<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES" sourcelanguage="en_US">
<context>
    <name>vistorb::CVistorbDlg</name>
    <message>
        <source>Open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>Set</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Input video attributes:</source>
        <translation>Atributos de vídeo iniciale:</translation>
    </message>
    <message>
        <source>Output video attributes:</source>
        <translation>Atributos de vídeo de salida:</translation>
    </message>
    <message>
        <source>Name：</source>
        <translation>Nombre：</translation>
    </message>
    <message>
        <source>Path ：</source>
        <translation>Pista：</translation>
    </message>
    <message>
        <source>Size  ：</source>
        <translation>Tamaño ：</translation>
    </message>
    <message>
        <source>Width：</source>
        <translation>Anchura：</translation>
    </message>
    <message>
        <source>Height：</source>
        <translation>Altura：</translation>
    </message>
    <message>
        <source>Path :</source>
        <translation>Pista :</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Anchura:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Altura:</translation>
    </message>
    <message>
        <source>Progress：</source>
        <translation>Progreso：</translation>
    </message>
    <message>
        <source>&amp;About Vistorb...</source>
        <translation>&amp;Acerca de VistorbDemo...</translation>
    </message>
    <message>
        <source>%1 already exists.
Do you want to replace it?</source>
        <translation>%1 ya existe.
¿Desea reemplazarlo?</translation>
    </message>
</context>
<context>
    <name>vistorb::Setting</name>
    <message>
        <source>Set:</source>
        <translation>Instalar:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Anular</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Modo:</translation>
    </message>
    <message>
        <source>Whether to compress the width of the output image:</source>
        <translation>Se comprime la anchura o la salida de imagen:</translation>
    </message>
    <message>
        <source>Out Path:</source>
        <translation>Pista de salida:</translation>
    </message>
    <message>
        <source>Cylinder</source>
        <translation>Cilindro</translation>
    </message>
    <message>
        <source>Panorama</source>
        <translation>Panorama</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>NO</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>Sí</translation>
    </message>
</context>
<context>
    <name>vistorb::CAboutDlg</name>
    <message>
        <source>About Vistorb</source>
        <translation>Acerca de VistorbDemo</translation>
    </message>
    <message>
        <source>Vistorb, Version 1.0</source>
        <translation>VistorbDemo, versión 1.0</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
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
