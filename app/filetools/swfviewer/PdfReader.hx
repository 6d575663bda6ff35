// The viewer template of the SWF output: a player for a converted document,
// one frame per page. The document is embedded in the template itself (the
// binary data below, which the SWF route replaces with the converted file);
// the viewer loads it, stops it on its first page and shows a strip below
// it with the previous and next buttons and the current page of the total.
// Pages also turn from the keyboard: the arrows, Page Up and Page Down,
// Home and End. The document is an ActionScript 3 movie, as the page
// converter writes it (its FileAttributes tag says so): a movie of the older
// kind would play on by itself, its frames out of the viewer's reach.
//
// The route sizes the stage to the document plus the strip's height and a
// margin on either side, so the layout follows the stage's actual size and
// never scales: the document keeps its natural size.
import flash.display.Loader;
import flash.display.MovieClip;
import flash.display.Sprite;
import flash.display.StageAlign;
import flash.display.StageScaleMode;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.events.MouseEvent;
import flash.geom.Rectangle;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.ui.Keyboard;
import flash.utils.ByteArray;

// The embedded document. The build gives its binary data the character id
// the SWF route looks for.
@:file("document.swf") class EmbeddedDocument extends ByteArray {}

class PdfReader extends Sprite {
    static inline var STRIP_HEIGHT = 28;
    static inline var BUTTON_WIDTH = 32;
    static inline var BUTTON_HEIGHT = 22;
    static inline var STRIP_COLOR = 0xE4E4E4;
    static inline var BUTTON_COLOR = 0xFAFAFA;
    static inline var ARROW_COLOR = 0x303030;
    static inline var TEXT_COLOR = 0x000000;

    var loader:Loader;
    var document:MovieClip;
    var documentArea:Sprite;
    var documentWidth = 0;
    var documentHeight = 0;
    var page = 1;
    var pages = 1;

    var strip:Sprite;
    var previousButton:Sprite;
    var nextButton:Sprite;
    var pageText:TextField;

    static function main() {
        var stage = flash.Lib.current.stage;
        stage.scaleMode = StageScaleMode.NO_SCALE;
        stage.align = StageAlign.TOP_LEFT;
        flash.Lib.current.addChild(new PdfReader());
    }

    public function new() {
        super();
        documentArea = new Sprite();
        addChild(documentArea);
        strip = new Sprite();
        addChild(strip);
        previousButton = makeButton(false);
        nextButton = makeButton(true);
        pageText = new TextField();
        pageText.defaultTextFormat = new TextFormat("_sans", 14, TEXT_COLOR);
        pageText.autoSize = TextFieldAutoSize.LEFT;
        pageText.selectable = false;
        strip.addChild(pageText);
        showPageNumber();

        var stage = flash.Lib.current.stage;
        stage.addEventListener(Event.RESIZE, function(_) layout());
        stage.addEventListener(KeyboardEvent.KEY_DOWN, onKey);
        layout();

        loader = new Loader();
        loader.contentLoaderInfo.addEventListener(Event.INIT, onDocumentLoaded);
        documentArea.addChild(loader);
        loader.loadBytes(new EmbeddedDocument());
    }

    function onDocumentLoaded(_:Event) {
        var info = loader.contentLoaderInfo;
        documentWidth = Std.int(info.width);
        documentHeight = Std.int(info.height);
        // The page is only what lies inside the document's own frame.
        documentArea.scrollRect = new Rectangle(0, 0, documentWidth, documentHeight);
        document = Std.downcast(loader.content, MovieClip);
        if (document != null) {
            pages = document.totalFrames;
            if (pages < 1)
                pages = 1;
        }
        goTo(1);
        layout();
    }

    function onKey(event:KeyboardEvent) {
        switch (event.keyCode) {
            case Keyboard.LEFT | Keyboard.UP | Keyboard.PAGE_UP:
                goTo(page - 1);
            case Keyboard.RIGHT | Keyboard.DOWN | Keyboard.PAGE_DOWN:
                goTo(page + 1);
            case Keyboard.HOME:
                goTo(1);
            case Keyboard.END:
                goTo(pages);
            default:
        }
    }

    function goTo(target:Int) {
        if (target < 1)
            target = 1;
        if (target > pages)
            target = pages;
        page = target;
        if (document != null)
            document.gotoAndStop(page);
        showPageNumber();
    }

    function showPageNumber() {
        pageText.text = page + " / " + pages;
        previousButton.alpha = page > 1 ? 1.0 : 0.4;
        nextButton.alpha = page < pages ? 1.0 : 0.4;
        layoutStrip();
    }

    // A button with an arrow pointing left (previous) or right (next).
    function makeButton(next:Bool):Sprite {
        var button = new Sprite();
        var g = button.graphics;
        g.lineStyle(1, 0x909090);
        g.beginFill(BUTTON_COLOR);
        g.drawRoundRect(0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, 6, 6);
        g.endFill();
        g.lineStyle();
        g.beginFill(ARROW_COLOR);
        var cx = BUTTON_WIDTH / 2;
        var cy = BUTTON_HEIGHT / 2;
        if (next) {
            g.moveTo(cx - 4, cy - 6);
            g.lineTo(cx + 5, cy);
            g.lineTo(cx - 4, cy + 6);
        } else {
            g.moveTo(cx + 4, cy - 6);
            g.lineTo(cx - 5, cy);
            g.lineTo(cx + 4, cy + 6);
        }
        g.endFill();
        button.buttonMode = true;
        button.useHandCursor = true;
        button.addEventListener(MouseEvent.CLICK, function(_) goTo(next ? page + 1 : page - 1));
        strip.addChild(button);
        return button;
    }

    function layout() {
        var stage = flash.Lib.current.stage;
        var width = stage.stageWidth;
        var height = stage.stageHeight;
        var areaHeight = height - STRIP_HEIGHT;
        if (areaHeight < 0)
            areaHeight = 0;
        // The document at its natural size, centred in the area above the
        // strip, from its top left corner when it does not fit.
        documentArea.x = Std.int(Math.max(0, (width - documentWidth) / 2));
        documentArea.y = Std.int(Math.max(0, (areaHeight - documentHeight) / 2));

        strip.y = areaHeight;
        var g = strip.graphics;
        g.clear();
        g.beginFill(STRIP_COLOR);
        g.drawRect(0, 0, width, STRIP_HEIGHT);
        g.endFill();
        layoutStrip();
    }

    // Previous button at the left end, next button at the right end, the
    // page number in the middle.
    function layoutStrip() {
        var width = flash.Lib.current.stage.stageWidth;
        var top = (STRIP_HEIGHT - BUTTON_HEIGHT) / 2;
        previousButton.x = 4;
        previousButton.y = top;
        nextButton.x = Math.max(previousButton.x + BUTTON_WIDTH + 4, width - 4 - BUTTON_WIDTH);
        nextButton.y = top;
        pageText.x = Std.int((width - pageText.width) / 2);
        pageText.y = Std.int((STRIP_HEIGHT - pageText.height) / 2);
    }
}
