#!/usr/bin/python3
"""Writes small Office 2007 files that hold what real documents hold and
the PDF route once lost, for comparison with LibreOffice's PDF of them.

usage: make_office_cases.py CASE OUT

cells.xlsx: sheet 1 holds numbers longer than their cells (123456789012
with an empty cell to its right, -98765432.1, a number stored with 17
digits, 3.0000000000000001E-104), texts that run on over empty cells
("2nd row 2nd column") and an inline string of two runs ("ef" + "gh");
sheet 2 a long number whose right neighbour is taken (shown "###") and a
text cut there.

tabs.docx: runs parted by tabs ("alpha<tab>beta"), a paragraph that
begins with one, a paragraph with tab stops of its own in its properties,
and tabs in a table cell.

slides.pptx: a dark deck, as many templates are: the master maps the
background to the theme's dark colour (bg1 = dk1, drawn through a
background reference) and the text to its light one (tx1 = lt1).
Slide 1 takes all from the master: a title and a body of two paragraphs
of 28 points, one in a scheme colour made darker (lumMod) and one made
paler (lumMod and lumOff), and a text box whose text has no colour of
its own (the scheme's text colour, light). Slide 2 uses the second
layout, which has a solid background of its own. Slide 3 has its own
gradient background.
"""
import sys
import zipfile

XML = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
SHEET_NS = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
REL_NS = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships'
DOC_REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships'


def relationships(*rels):
    items = ''.join('<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, DOC_REL, t, target)
                    for i, t, target in rels)
    return XML + '<Relationships xmlns="%s">%s</Relationships>' % (PKG_REL, items)


def content_types(overrides):
    items = ''.join('<Override PartName="%s" ContentType="%s"/>' % o for o in overrides)
    return (XML + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>' + items + '</Types>')


def cell(ref, value):
    """A number, a shared string index ("s:N"), or inline runs (a list)."""
    if isinstance(value, list):
        runs = ''.join('<r><t>%s</t></r>' % run for run in value)
        return '<c r="%s" t="inlineStr"><is>%s</is></c>' % (ref, runs)
    if value.startswith('s:'):
        return '<c r="%s" t="s"><v>%s</v></c>' % (ref, value[2:])
    return '<c r="%s"><v>%s</v></c>' % (ref, value)


def sheet(rows):
    data = ''.join('<row r="%d">%s</row>' % (n, ''.join(cell(ref, v) for ref, v in cells))
                   for n, cells in rows)
    return XML + '<worksheet %s %s><sheetData>%s</sheetData></worksheet>' % (SHEET_NS, REL_NS, data)


def cells_xlsx(out):
    strings = ['2nd row 2nd column', 'C1 taken', 'end', 'B2 taken', 'A long text cut here']
    shared = ''.join('<si><t>%s</t></si>' % s for s in strings)
    sheet1 = sheet([
        (1, [('A1', '123456789012'), ('C1', 's:1'), ('E1', 's:2')]),
        (2, [('A2', '-98765432.1')]),
        (3, [('A3', '3.0000000000000001E-104')]),
        (4, [('A4', 's:0')]),
        (5, [('A5', ['ef', 'gh'])]),
        (6, [('A6', '0.30000000000000004')]),
    ])
    sheet2 = sheet([
        (1, [('A1', '12345678901234567'), ('B1', 's:3')]),
        (2, [('A2', 's:4'), ('B2', 's:3')]),
    ])
    main = 'application/vnd.openxmlformats-officedocument.spreadsheetml'
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', content_types([
            ('/xl/workbook.xml', main + '.sheet.main+xml'),
            ('/xl/worksheets/sheet1.xml', main + '.worksheet+xml'),
            ('/xl/worksheets/sheet2.xml', main + '.worksheet+xml'),
            ('/xl/sharedStrings.xml', main + '.sharedStrings+xml')]))
        z.writestr('_rels/.rels', relationships(('rId1', 'officeDocument', 'xl/workbook.xml')))
        z.writestr('xl/workbook.xml', XML + '<workbook %s %s><sheets><sheet name="One" sheetId="1" r:id="rId1"/>'
                   '<sheet name="Two" sheetId="2" r:id="rId2"/></sheets></workbook>' % (SHEET_NS, REL_NS))
        z.writestr('xl/_rels/workbook.xml.rels', relationships(
            ('rId1', 'worksheet', 'worksheets/sheet1.xml'), ('rId2', 'worksheet', 'worksheets/sheet2.xml'),
            ('rId3', 'sharedStrings', 'sharedStrings.xml')))
        z.writestr('xl/sharedStrings.xml', XML + '<sst %s count="%d" uniqueCount="%d">%s</sst>'
                   % (SHEET_NS, len(strings), len(strings), shared))
        z.writestr('xl/worksheets/sheet1.xml', sheet1)
        z.writestr('xl/worksheets/sheet2.xml', sheet2)


WORD_NS = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def paragraph(*runs, stops=''):
    """Runs of text; None stands for a tab."""
    body = ''.join('<w:r><w:tab/></w:r>' if r is None else '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % r
                   for r in runs)
    props = '<w:pPr><w:tabs>%s</w:tabs></w:pPr>' % stops if stops else ''
    return '<w:p>%s%s</w:p>' % (props, body)


def tabs_docx(out):
    cell = '<w:tc><w:tcPr><w:tcW w:w="4000" w:type="dxa"/></w:tcPr>%s</w:tc>'
    table = ('<w:tbl><w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="4000"/></w:tblGrid><w:tr>' +
             cell % paragraph('cell', None, 'tabbed') + cell % paragraph('second') + '</w:tr></w:tbl>')
    body = (paragraph('alpha', None, 'beta') +
            '<w:p><w:r><w:t>one</w:t><w:tab/><w:t>two</w:t><w:tab/><w:t>three</w:t></w:r></w:p>' +
            paragraph(None, 'indented') +
            paragraph('left', None, 'stop', stops='<w:tab w:val="left" w:pos="4320"/>') + table +
            paragraph('after the table'))
    main = 'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml'
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', content_types([('/word/document.xml', main)]))
        z.writestr('_rels/.rels', relationships(('rId1', 'officeDocument', 'word/document.xml')))
        z.writestr('word/document.xml', XML + '<w:document %s><w:body>%s</w:body></w:document>' % (WORD_NS, body))


P_NS = ('xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" ' + REL_NS +
        ' xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main"')
EMU = 12700   # per point


def xfrm(x, y, cx, cy):
    return '<a:xfrm><a:off x="%d" y="%d"/><a:ext cx="%d" cy="%d"/></a:xfrm>' % (x * EMU, y * EMU, cx * EMU, cy * EMU)


def shape(sid, name, ph, body, place=None):
    sp_pr = xfrm(*place) if place else ''
    ph_xml = '<p:nvPr><p:ph %s/></p:nvPr>' % ph if ph else '<p:nvPr/>'
    return ('<p:sp><p:nvSpPr><p:cNvPr id="%d" name="%s"/><p:cNvSpPr/>%s</p:nvSpPr><p:spPr>%s</p:spPr>'
            '<p:txBody><a:bodyPr/><a:lstStyle/>%s</p:txBody></p:sp>' % (sid, name, ph_xml, sp_pr, body))


def para(text, size=None, colour=''):
    rpr = '<a:rPr lang="en-US"%s>%s</a:rPr>' % (' sz="%d"' % (size * 100) if size else '', colour)
    return '<a:p><a:r>%s<a:t>%s</a:t></a:r></a:p>' % (rpr, text)


def tree(shapes, background=''):
    group = ('<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>'
             '<p:grpSpPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/><a:chOff x="0" y="0"/>'
             '<a:chExt cx="0" cy="0"/></a:xfrm></p:grpSpPr>')
    return '<p:cSld>%s<p:spTree>%s%s</p:spTree></p:cSld>' % (background, group, ''.join(shapes))


def slides_pptx(out):
    pml = 'application/vnd.openxmlformats-officedocument.presentationml'
    theme = (XML + '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Dark">'
             '<a:themeElements><a:clrScheme name="Dark">'
             '<a:dk1><a:srgbClr val="101820"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>'
             '<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>'
             '<a:accent1><a:srgbClr val="4BACC6"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>'
             '<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>'
             '<a:accent5><a:srgbClr val="4F81BD"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>'
             '<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>'
             '</a:clrScheme><a:fontScheme name="F"><a:majorFont><a:latin typeface="Arial"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Arial"/><a:ea typeface=""/>'
             '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="F"><a:fillStyleLst>'
             + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3 + '</a:fillStyleLst><a:lnStyleLst>'
             + '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3 +
             '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 +
             '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3 +
             '</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>')
    title_place = (40, 30, 640, 80)
    body_place = (40, 140, 640, 340)
    master = (XML + '<p:sldMaster %s>' % P_NS +
              tree([shape(2, 'Title', 'type="title"', para('Master title'), title_place),
                    shape(3, 'Body', 'type="body" idx="1"', para('Master text'), body_place)],
                   '<p:bg><p:bgRef idx="1001"><a:schemeClr val="bg1"/></p:bgRef></p:bg>') +
              '<p:clrMap bg1="dk1" tx1="lt1" bg2="dk2" tx2="lt2" accent1="accent1" accent2="accent2" '
              'accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" '
              'folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>'
              '<p:sldLayoutId id="2147483650" r:id="rId2"/></p:sldLayoutIdLst>'
              '<p:txStyles><p:titleStyle><a:lvl1pPr><a:defRPr sz="4000"><a:solidFill><a:schemeClr val="tx1"/>'
              '</a:solidFill></a:defRPr></a:lvl1pPr></p:titleStyle><p:bodyStyle><a:lvl1pPr><a:defRPr sz="2800">'
              '<a:solidFill><a:schemeClr val="tx1"/></a:solidFill></a:defRPr></a:lvl1pPr></p:bodyStyle>'
              '<p:otherStyle><a:lvl1pPr><a:defRPr/></a:lvl1pPr></p:otherStyle></p:txStyles></p:sldMaster>')
    layout1 = (XML + '<p:sldLayout %s type="obj">' % P_NS +
               tree([shape(2, 'Title', 'type="title"', ''), shape(3, 'Body', 'idx="1"', '')]) +
               '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')
    layout2 = (XML + '<p:sldLayout %s type="obj">' % P_NS +
               tree([shape(2, 'Title', 'type="title"', ''), shape(3, 'Body', 'idx="1"', '')],
                    '<p:bg><p:bgPr><a:solidFill><a:srgbClr val="203864"/></a:solidFill><a:effectLst/></p:bgPr></p:bg>') +
               '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>')
    darker = '<a:solidFill><a:schemeClr val="accent1"><a:lumMod val="50000"/></a:schemeClr></a:solidFill>'
    paler = ('<a:solidFill><a:schemeClr val="tx2"><a:lumMod val="40000"/><a:lumOff val="60000"/>'
             '</a:schemeClr></a:solidFill>')
    slide1 = (XML + '<p:sld %s>' % P_NS +
              tree([shape(2, 'Title 1', 'type="title"', para('Inherited dark background')),
                    shape(3, 'Body 2', 'idx="1"', para('First line of the body', 28) +
                          para('Second line of the body', 28)),
                    shape(4, 'Box 3', None, para('Darker teal words', 24, darker) + para('Paler blue words', 24, paler),
                          (40, 380, 640, 100)),
                    shape(5, 'Box 4', None, para('Plain box words', 20), (40, 490, 640, 40))]) +
              '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')
    slide2 = (XML + '<p:sld %s>' % P_NS +
              tree([shape(2, 'Title 1', 'type="title"', para('Layout background')),
                    shape(3, 'Body 2', 'idx="1"', para('White words on navy'))]) +
              '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')
    slide3 = (XML + '<p:sld %s>' % P_NS +
              tree([shape(2, 'Title 1', 'type="title"', para('Own gradient background')),
                    shape(3, 'Body 2', 'idx="1"', para('Words on the gradient'))],
                   '<p:bg><p:bgPr><a:gradFill><a:gsLst><a:gs pos="0"><a:srgbClr val="3A0000"/></a:gs>'
                   '<a:gs pos="100000"><a:srgbClr val="600000"/></a:gs></a:gsLst><a:lin ang="5400000"/></a:gradFill>'
                   '<a:effectLst/></p:bgPr></p:bg>') +
              '<p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>')
    presentation = (XML + '<p:presentation %s><p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/>'
                    '</p:sldMasterIdLst><p:sldIdLst><p:sldId id="256" r:id="rId2"/><p:sldId id="257" r:id="rId3"/>'
                    '<p:sldId id="258" r:id="rId4"/></p:sldIdLst><p:sldSz cx="9144000" cy="6858000"/>'
                    '<p:notesSz cx="6858000" cy="9144000"/></p:presentation>' % P_NS)
    with zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED) as z:
        z.writestr('[Content_Types].xml', content_types([
            ('/ppt/presentation.xml', pml + '.presentation.main+xml'),
            ('/ppt/slideMasters/slideMaster1.xml', pml + '.slideMaster+xml'),
            ('/ppt/slideLayouts/slideLayout1.xml', pml + '.slideLayout+xml'),
            ('/ppt/slideLayouts/slideLayout2.xml', pml + '.slideLayout+xml'),
            ('/ppt/slides/slide1.xml', pml + '.slide+xml'),
            ('/ppt/slides/slide2.xml', pml + '.slide+xml'),
            ('/ppt/slides/slide3.xml', pml + '.slide+xml'),
            ('/ppt/theme/theme1.xml', 'application/vnd.openxmlformats-officedocument.theme+xml')]))
        z.writestr('_rels/.rels', relationships(('rId1', 'officeDocument', 'ppt/presentation.xml')))
        z.writestr('ppt/presentation.xml', presentation)
        z.writestr('ppt/_rels/presentation.xml.rels', relationships(
            ('rId1', 'slideMaster', 'slideMasters/slideMaster1.xml'), ('rId2', 'slide', 'slides/slide1.xml'),
            ('rId3', 'slide', 'slides/slide2.xml'), ('rId4', 'slide', 'slides/slide3.xml'),
            ('rId5', 'theme', 'theme/theme1.xml')))
        z.writestr('ppt/theme/theme1.xml', theme)
        z.writestr('ppt/slideMasters/slideMaster1.xml', master)
        z.writestr('ppt/slideMasters/_rels/slideMaster1.xml.rels', relationships(
            ('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml'),
            ('rId2', 'slideLayout', '../slideLayouts/slideLayout2.xml'), ('rId3', 'theme', '../theme/theme1.xml')))
        for n, body in ((1, layout1), (2, layout2)):
            z.writestr('ppt/slideLayouts/slideLayout%d.xml' % n, body)
            z.writestr('ppt/slideLayouts/_rels/slideLayout%d.xml.rels' % n, relationships(
                ('rId1', 'slideMaster', '../slideMasters/slideMaster1.xml')))
        for n, body, layout in ((1, slide1, 1), (2, slide2, 2), (3, slide3, 1)):
            z.writestr('ppt/slides/slide%d.xml' % n, body)
            z.writestr('ppt/slides/_rels/slide%d.xml.rels' % n, relationships(
                ('rId1', 'slideLayout', '../slideLayouts/slideLayout%d.xml' % layout)))


CASES = {'cells.xlsx': cells_xlsx, 'tabs.docx': tabs_docx, 'slides.pptx': slides_pptx}

if __name__ == '__main__':
    CASES[sys.argv[1]](sys.argv[2])
