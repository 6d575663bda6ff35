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


CASES = {'cells.xlsx': cells_xlsx, 'tabs.docx': tabs_docx}

if __name__ == '__main__':
    CASES[sys.argv[1]](sys.argv[2])
