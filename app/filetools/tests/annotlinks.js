// mutool run annotlinks.js FILE: each page's links (bounds as shown, and
// "page N" for a link into the document or its address) and annotations
// (type and bounds), one line each, as MuPDF reads them.
var doc = new Document(scriptArgs[0]);
for (var i = 0; i < doc.countPages(); ++i) {
    var page = doc.loadPage(i);
    var links = page.getLinks();
    for (var j = 0; j < links.length; ++j) {
        var uri = links[j].uri;
        var m = /^#page=(\d+)/.exec(uri);
        print((i + 1) + " link " + (m ? "page " + m[1] : uri) + " " + links[j].bounds.join(" "));
    }
    var annots = page.getAnnotations();
    for (var j = 0; j < annots.length; ++j)
        print((i + 1) + " annot " + annots[j].getType() + " " + annots[j].bound().join(" "));
    var widgets = page.getWidgets();
    for (var j = 0; j < widgets.length; ++j)
        print((i + 1) + " widget " + widgets[j].getFieldType() + " " + widgets[j].getRect().join(" "));
}
